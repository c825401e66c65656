// The probe socket's client: one request line, one JSON line back.
#include "tests/e2e/window_reader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// A busy program answers when it returns to its event loop; a wait box's loop answers too.
constexpr int answer_limit_ms = 10000;

// The four numbers are taken as x, y, width and height. Anything but a four-element array gives a
// null QRect, whose isEmpty() is true; tests use that to detect a row that is out of sight.
QRect rect_of(const QJsonValue &value)
{
  const QJsonArray numbers = value.toArray();
  return numbers.size() == 4 ? QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt())
                             : QRect();
}

// Removes every '&', so "&Save" matches "Save". A doubled "&&" disappears entirely as well.
QString without_ampersands(QString text)
{
  return text.remove(QLatin1Char('&'));
}

// Missing keys fall back to Qt's JSON defaults: empty text, false, 0 and a null rect. The whole
// object is kept in raw, so keys not parsed here, such as "items", can still be read later.
shown_widget_t widget_of(const QJsonObject &entry)
{
  shown_widget_t widget;
  widget.kind = entry["kind"].toString();
  widget.cls = entry["class"].toString();
  widget.name = entry["name"].toString();
  widget.text = entry["text"].toString();
  widget.rect = rect_of(entry["rect"]);
  widget.enabled = entry["enabled"].toBool();
  widget.focus = entry["focus"].toBool();
  widget.checked = entry["checked"].toBool();
  widget.raw = entry;
  for ( const QJsonValue &value : entry["rows"].toArray() )
  {
    const QJsonObject row = value.toObject();
    shown_row_t shown;
    for ( const QJsonValue &text : row["texts"].toArray() )
      shown.texts.append(text.toString());
    shown.bold = row["bold"].toBool();
    shown.selected = row["selected"].toBool();
    shown.depth = row["depth"].toInt();
    shown.rect = rect_of(row["rect"]);
    widget.rows.push_back(shown);
  }
  return widget;
}

} // namespace

// Both sides have their ampersands removed before comparison. An empty kind matches any widget.
// The first match in list order wins.
const shown_widget_t *shown_window_t::find(const QString &kind, const QString &text) const
{
  for ( const shown_widget_t &widget : widgets )
    if ( (kind.isEmpty() || widget.kind == kind) && without_ampersands(widget.text) == without_ampersands(text) )
      return &widget;
  return nullptr;
}

// Matches kind exactly, so an empty kind finds only widgets whose kind is empty.
std::vector<const shown_widget_t *> shown_window_t::all(const QString &kind) const
{
  std::vector<const shown_widget_t *> found;
  for ( const shown_widget_t &widget : widgets )
    if ( widget.kind == kind )
      found.push_back(&widget);
  return found;
}

const shown_window_t *shown_screen_t::window(const QString &title) const
{
  for ( const shown_window_t &shown : windows )
    if ( shown.title == title )
      return &shown;
  return nullptr;
}

const shown_window_t *shown_screen_t::window_of_class(const QString &cls) const
{
  for ( const shown_window_t &shown : windows )
    if ( shown.cls == cls )
      return &shown;
  return nullptr;
}

// Window titles, widget texts cut to 200 characters, menu items and rows are indented by level. A
// row of depth 2 gets four spaces on top of its base indent, and its column texts are joined with
// " | ".
std::string shown_screen_t::visible_texts() const
{
  std::string out = "keyboard focus: " + (focus.isEmpty() ? std::string("none") : focus.toStdString()) + "\n";
  for ( const shown_window_t &shown : windows )
  {
    out += "window \"" + shown.title.toStdString() + "\" (" + shown.cls.toStdString() + ")"
           + (shown.active ? " active" : "") + "\n";
    for ( const shown_widget_t &widget : shown.widgets )
    {
      out += "  " + widget.cls.toStdString() + " \"" + widget.text.left(200).toStdString() + "\"";
      if ( !widget.enabled )
        out += " disabled";
      if ( widget.focus )
        out += " focused";
      out += "\n";
      // A menu's separator has no text: it is named, not shown as an entry with an empty label.
      for ( const QJsonValue &value : widget.raw["items"].toArray() )
      {
        const QJsonObject item = value.toObject();
        if ( item["separator"].toBool() )
          out += "    separator\n";
        else
          out += "    item \"" + item["text"].toString().toStdString() + "\""
                 + (item["enabled"].toBool(true) ? "" : " disabled") + "\n";
      }
      for ( const shown_row_t &row : widget.rows )
        out += "    " + std::string(size_t(row.depth) * 2, ' ') + "row " + row.texts.join(" | ").toStdString()
               + (row.bold ? " (bold)" : "") + (row.selected ? " (selected)" : "") + "\n";
    }
  }
  return out;
}

window_reader_t::~window_reader_t()
{
  disconnect();
}

// Any earlier connection is closed first. The path must fit in sun_path together with its
// terminating NUL, so a path as long as sun_path or longer is refused. After a failed connect, fd_
// is left at -1.
bool window_reader_t::connect_to(const std::string &path)
{
  disconnect();
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  if ( path.size() >= sizeof(address.sun_path) )
    return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // With SOCK_CLOEXEC, processes started by the test do not inherit the socket.
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if ( fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0 )
    return true;
  disconnect();
  return false;
}

// Can be called repeatedly; fd_ is -1 afterwards either way.
void window_reader_t::disconnect()
{
  if ( fd_ >= 0 )
    close(fd_);
  fd_ = -1;
}

shown_screen_t window_reader_t::snapshot()
{
  shown_screen_t screen;
  static const char request[] = "snapshot\n";
  // With MSG_NOSIGNAL, a peer that has gone away makes send fail instead of raising SIGPIPE in the
  // test process. A short send is treated as no answer.
  if ( fd_ < 0 || send(fd_, request, sizeof(request) - 1, MSG_NOSIGNAL) != ssize_t(sizeof(request) - 1) )
    return screen;
  std::string line;
  char buffer[65536];
  // Reads are appended until the data ends with a newline, so a reply that arrives in several
  // pieces is joined before parsing.
  while ( line.empty() || line.back() != '\n' )
  {
    pollfd ready {fd_, POLLIN, 0};
    // A timeout or poll error returns an empty screen but leaves the connection open.
    if ( poll(&ready, 1, answer_limit_ms) <= 0 )
      return screen;
    const ssize_t got = recv(fd_, buffer, sizeof(buffer), 0);
    // A result of 0 means the program closed its end. Disconnecting makes every later snapshot
    // return empty at once.
    if ( got <= 0 )
    {
      disconnect();
      return screen;
    }
    line.append(buffer, size_t(got));
  }
  // Text that does not parse as a JSON object gives an empty object, so the screen has no windows
  // and no focus.
  const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
  screen.focus = reply["focus"].toString();
  for ( const QJsonValue &value : reply["windows"].toArray() )
  {
    const QJsonObject entry = value.toObject();
    shown_window_t shown;
    shown.title = entry["title"].toString();
    shown.cls = entry["class"].toString();
    shown.active = entry["active"].toBool();
    shown.modal = entry["modal"].toBool();
    shown.rect = rect_of(entry["rect"]);
    for ( const QJsonValue &widget : entry["widgets"].toArray() )
      shown.widgets.push_back(widget_of(widget.toObject()));
    screen.windows.push_back(std::move(shown));
  }
  return screen;
}
