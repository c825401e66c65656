// Uppercases a wide character through the locale-dependent std::towupper.
wchar_t upper(wchar_t c)
{
  return std::towupper(c);
}
