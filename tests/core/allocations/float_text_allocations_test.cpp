// Conversions that promise to allocate nothing, checked by counting every operator new of this program while they
// run. The replaced operators serve the whole program: this file is the only test source it has.
#include "core/xfloat.h"
#include "core/xfloat_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Allocations made through operator new since the program started.
std::atomic<long> allocations {0};

} // namespace

void *operator new(std::size_t size)
{
  allocations.fetch_add(1, std::memory_order_relaxed);
  if ( void *p = std::malloc(size != 0 ? size : 1) )
    return p;
  throw std::bad_alloc();
}

void *operator new[](std::size_t size)
{
  return ::operator new(size);
}

void operator delete(void *p) noexcept
{
  std::free(p);
}

void operator delete[](void *p) noexcept
{
  std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
  std::free(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
  std::free(p);
}

namespace {

xfloat_t parsed(const char *text)
{
  xfloat_t value {};
  EXPECT_EQ(text_to_float(&text, &value), XFLOAT_OK) << text;
  return value;
}

TEST(FloatText, WritingAValueAllocatesNothing)
{
  xfloat_t infinity {};
  infinity.words[7] = 0x7FFF; // the largest exponent with no significand bits
  infinity.words[6] = 0x8000;
  struct case_t
  {
    xfloat_t value;
    const char *text;
  };
  const case_t cases[] = {{parsed("0"), "0.0"}, {parsed("1.5"), "1.5"}, {parsed("1e-5"), "1.0e-5"}, {infinity, "+Inf"}};
  for ( const case_t &c : cases )
  {
    char buffer[1024];
    const long before = allocations.load();
    float_to_text(buffer, sizeof(buffer), c.value, 50);
    const long made = allocations.load() - before;
    EXPECT_EQ(made, 0) << c.text;
    EXPECT_STREQ(buffer, c.text);
  }
}

} // namespace
