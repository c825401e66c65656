// The codec through which Qt reads and writes the system's bytes, keeping those that are not UTF-8.
#include "ui/file_name_codec.h"

#include "core/unicode.h"

#include <QTextCodec>

#include <string>
#include <string_view>

namespace {

class file_name_codec_t final : public QTextCodec
{
public:
  QByteArray name() const override { return QByteArrayLiteral("akui-file-names"); }
  // Not UTF-8's number: Qt checks names against UTF-8 itself when the locale's codec has that number, and leaves
  // out the names that are not.
  int mibEnum() const override { return -4106; }

protected:
  // Every byte reads as a character, so no text is left unfinished or invalid: Qt asks a codec with a state
  // whether a name decodes, and leaves out a name that ends in the start of a sequence. A sequence cut between
  // two pieces of a stream reads as escaped bytes, which are written back as those bytes.
  QString convertToUnicode(const char *in, int length, ConverterState *) const override
  {
    const std::u16string units = bytes_to_utf16_escaped(std::string_view(in, size_t(length)));
    return QString(reinterpret_cast<const QChar *>(units.data()), int(units.size()));
  }

  QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
  {
    std::u16string units;
    if ( state != nullptr && state->remainingChars == 1 )
      units += char16_t(state->state_data[0]);
    units.append(reinterpret_cast<const char16_t *>(in), size_t(length));
    if ( state != nullptr )
    {
      // A pair cut between two pieces of text is finished with the next piece.
      state->remainingChars = 0;
      if ( !units.empty() && QChar::isHighSurrogate(units.back()) )
      {
        state->state_data[0] = units.back();
        state->remainingChars = 1;
        units.pop_back();
      }
    }
    const std::string bytes = utf16_escaped_to_bytes(units);
    return QByteArray(bytes.data(), int(bytes.size()));
  }
};

} // namespace

void install_file_name_codec()
{
  static file_name_codec_t *const codec = new file_name_codec_t; // Qt deletes its codecs when the process ends
  QTextCodec::setCodecForLocale(codec);
}
