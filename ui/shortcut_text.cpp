// Shortcut text conversions between the configuration syntax and Qt's portable key text.
#include "ui/shortcut_text.h"

#include <QMetaEnum>
#include <QRegExp>
#include <QSet>
#include <QStringList>

#include <cstring>

namespace {

// The word that normalize_shortcut_text rewrites as "Num", matched case-sensitively.
const QString numpad_word = QStringLiteral("Numpad");

// A null text reads as the empty string.
QString to_qt(const char *text)
{
  return QString::fromUtf8(text != nullptr ? text : "");
}

// The byte count is passed along, so the result keeps the whole UTF-8 text.
qstring from_qt(const QString &text)
{
  const QByteArray bytes = text.toUtf8();
  return qstring(bytes.constData(), size_t(bytes.size()));
}

// The raw form: the lead character, then one to four hexadecimal key codes separated by ';'.
qstring raw_shortcut_to_portable(const QString &text)
{
  // Empty parts are kept so that an empty code fails the hexadecimal parse below; the first part,
  // the text before the first ';', is the lead and is dropped.
  QStringList parts = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
  parts.removeFirst();
  // Anything other than one to SHORTCUT_RAW_MAX_KEYS codes gives the empty string; unused slots
  // stay 0 for the four-key QKeySequence constructor.
  if ( parts.isEmpty() || parts.size() > SHORTCUT_RAW_MAX_KEYS )
    return qstring();
  int keys[SHORTCUT_RAW_MAX_KEYS] = {};
  for ( int i = 0; i < parts.size(); ++i )
  {
    bool ok = false;
    // A part that is not hexadecimal makes the whole text empty.
    const uint code = parts[i].toUInt(&ok, 16);
    if ( !ok )
      return qstring();
    keys[i] = int(code);
  }
  return from_qt(QKeySequence(keys[0], keys[1], keys[2], keys[3]).toString(QKeySequence::PortableText));
}

} // namespace

QString normalize_shortcut_text(const QString &text, QChar separator, QChar qt_separator)
{
  QString out = text.trimmed();
  // Searching from the end keeps the positions still to be examined unchanged by each replacement.
  for ( int at = out.lastIndexOf(numpad_word); at >= 0; at = at > 0 ? out.lastIndexOf(numpad_word, at - 1) : -1 )
  {
    // Example with separator '-': "Ctrl-Numpad1" becomes "Ctrl-Num-1", while "Numpad" followed by
    // two separators becomes just "Num".
    const int next = at + numpad_word.size();
    const auto is_separator = [&](int i) { return out[i] == separator || out[i] == qt_separator; };
    const bool separators_follow = next + 1 < out.size() && is_separator(next) && is_separator(next + 1);
    out.replace(at, numpad_word.size(), separators_follow ? QStringLiteral("Num") : QStringLiteral("Num") + separator);
  }
  // Each separator that directly follows a word becomes qt_separator; a separator with no word
  // before it is a key and stays. Example: "Ctrl-Num-1" becomes "Ctrl+Num+1", and "Ctrl--" becomes
  // "Ctrl+-" because the second '-' is not matched. A one-character text is never touched.
  if ( out.size() > 1 && separator != qt_separator )
  {
    const QRegExp word_then_separator(QStringLiteral("([A-Za-z_0-9]+)([") + QRegExp::escape(QString(separator))
                                        + QStringLiteral("])"),
                                      Qt::CaseSensitive);
    for ( int at = word_then_separator.indexIn(out, 0); at >= 0;
          at = word_then_separator.indexIn(out, at + word_then_separator.matchedLength()) )
      out[at + word_then_separator.matchedLength() - 1] = qt_separator;
  }
  return out;
}

qstring legacy_shortcut_to_portable(const char *text)
{
  // A null text, or one longer than SHORTCUT_TEXT_MAX_LENGTH bytes, gives the empty string.
  if ( text == nullptr || std::strlen(text) > SHORTCUT_TEXT_MAX_LENGTH )
    return qstring();
  const QString qtext = to_qt(text);
  if ( text[0] == SHORTCUT_RAW_LEAD )
    return raw_shortcut_to_portable(qtext);
  const QString normal = normalize_shortcut_text(qtext, QLatin1Char('-'), QLatin1Char('+'));
  // The normalized text is parsed as native text and written out again as portable text.
  return from_qt(QKeySequence(normal, QKeySequence::NativeText).toString(QKeySequence::PortableText));
}

qstring shortcut_text_from_config(const char *text, bool as_is)
{
  // With as_is the configuration text is copied unchanged (null as "").
  if ( as_is )
    return qstring(text != nullptr ? text : "");
  return legacy_shortcut_to_portable(text);
}

qvector<qstring> parse_shortcut_list(const char *text, bool as_is)
{
  qvector<qstring> out;
  QSet<QKeySequence> seen;
  // Empty items between commas are skipped.
  const QStringList parts = to_qt(text).split(QLatin1Char(','), Qt::SkipEmptyParts);
  for ( const QString &part : parts )
  {
    const qstring converted = shortcut_text_from_config(part.toUtf8().constData(), as_is);
    // An item that is too long, or that fails to parse, becomes an empty sequence; duplicates are
    // judged by sequence, so only the first of them, and only one empty entry, reaches the output.
    const QKeySequence sequence = converted.size() <= SHORTCUT_TEXT_MAX_LENGTH ? shortcut_sequence(converted.c_str())
                                                                               : QKeySequence();
    if ( seen.contains(sequence) )
      continue;
    seen.insert(sequence);
    out.push_back(from_qt(sequence.toString(QKeySequence::PortableText)));
  }
  return out;
}

bool standard_key_by_name(const char *name, QKeySequence::StandardKey *key)
{
  // Names must equal a StandardKey enumerator exactly, case included; *key is left alone when none
  // matches.
  const QMetaEnum keys = QMetaEnum::fromType<QKeySequence::StandardKey>();
  for ( int i = 0; i < keys.keyCount(); ++i )
  {
    if ( std::strcmp(keys.key(i), name) == 0 )
    {
      *key = QKeySequence::StandardKey(keys.value(i));
      return true;
    }
  }
  return false;
}

QKeySequence shortcut_sequence(const char *portable_text)
{
  // The text is parsed as native text, not as portable text.
  return QKeySequence(to_qt(portable_text), QKeySequence::NativeText);
}
