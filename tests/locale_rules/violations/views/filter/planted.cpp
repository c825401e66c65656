// Lowers bytes with ::tolower, and compares QStrings by locale order.
void lower(std::string &s)
{
  std::transform(s.begin(), s.end(), s.begin(), ::tolower);
}
int order(const QString &a, const QString &b)
{
  return QString::localeAwareCompare(a, b);
}
