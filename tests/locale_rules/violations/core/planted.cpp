// A planted tree for the ASCII rules check: toupper(c) in a comment is passed over.
#include <cctype>
int letter(char c)
{
  return std::isalpha(static_cast<unsigned char>(c));
}
int own(char c, const item_t &item)
{
  return ascii_isalpha(c) + item.isdigit() + item->isspace();
}
bool same(const char *a, const char *b)
{
  return strcasecmp(a, b) == 0;
}
