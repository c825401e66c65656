// Values: strings and their sharing, copy, move and clear, and following REF chains.
#include "tests/script/engine_fixture.h"

#include "script/runtime/zxl_tables.h"

#include "tests/support/interr_capture.h"

#include <malloc.h>

#include <new>
#include <string>

namespace {

using values = zxl_engine_test;

TEST_F(values, a_copied_string_never_changes_with_its_original)
{
  // A short text and a long one are both used so that copying is checked for strings held in place
  // and for strings in a heap buffer. Changes to either side must not reach the other.
  for ( const std::string text : {"short", "a string too long to be held in place"} )
  {
    owned_value_t first(zxl_string(text));
    owned_value_t copy;
    ASSERT_EQ(zxl_value_copy(&copy.v, &first.v), 0);
    zxl_string_append(&copy.v, "+tail");
    EXPECT_EQ(zxl_string_view(first.v), text);
    EXPECT_EQ(zxl_string_view(copy.v), text + "+tail");
    zxl_string_splice(&first.v, 0, 1, "X");
    EXPECT_EQ(zxl_string_view(copy.v), text + "+tail");
  }
}

TEST_F(values, strings_hold_any_bytes_and_grow_by_appending_to_themselves)
{
  owned_value_t s(zxl_string(std::string_view("a\0b", 3)));
  std::string expected("a\0b", 3);
  for ( int n = 0; n < 12; ++n )
  {
    // The appended view points into the destination's own buffer, so the append must read the
    // source before any reallocation frees it. Twelve doublings take the 3 bytes to 3 × 4096 =
    // 12288.
    zxl_string_append(&s.v, zxl_string_view(s.v)); // appending a string to itself
    expected += expected;
    ASSERT_EQ(zxl_string_view(s.v), expected) << n;
    // A terminating NUL is kept just past the content after every append.
    ASSERT_EQ(zxl_string_view(s.v).data()[expected.size()], '\0');
  }
  owned_value_t built(zxl_string(""));
  std::string mirror;
  for ( int n = 0; n < 20000; ++n )
  {
    const std::string piece = std::to_string(n % 97);
    zxl_string_append(&built.v, piece);
    mirror += piece;
  }
  EXPECT_EQ(zxl_string_view(built.v), mirror);
  // The third argument is an end position, not a count. With length L, bytes [3, L-3) are removed,
  // which leaves the first three and last three.
  zxl_string_splice(&built.v, 3, mirror.size() - 3, "");
  EXPECT_EQ(zxl_string_view(built.v), mirror.substr(0, 3) + mirror.substr(mirror.size() - 3));
}

#ifndef AKUI_SANITIZE
TEST_F(values, appending_to_a_shared_string_keeps_its_room_near_its_size)
{
  // "s = s + x" in a loop: the operand on the stack shares the variable's buffer, so every append copies.
  // The copies' room follows the content, not the earlier room: the heap stays near the string's size
  // (the allocator's counters are meaningless under the sanitizers).
  owned_value_t s(zxl_string(std::string(40, 's')));
  for ( int n = 0; n < 60; ++n )
  {
    // The share gives `shared` a second hold on the same buffer, so the append that follows must
    // copy it.
    owned_value_t shared(zxl_value_share(s.v, 283));
    zxl_string_append(&shared.v, "abcde");
    // The exchange leaves `shared` holding LONG 0, so its destructor does not release the string
    // that was moved into `s`.
    zxl_value_replace(&s.v, std::exchange(shared.v, zxl_long(0)));
  }
  // 40 starting bytes plus 60 appends of 5 bytes each gives 340.
  EXPECT_EQ(zxl_string_view(s.v).size(), 40u + 60 * 5);
  const struct mallinfo2 info = mallinfo2();
  // The sum of memory-mapped and ordinary in-use heap bytes must stay under 64 MiB.
  EXPECT_LT(info.hblkhd + info.uordblks, size_t(64) << 20);
}
#endif

TEST_F(values, a_string_past_the_bound_is_out_of_memory_and_stays_as_it_was)
{
  owned_value_t s(zxl_string("abc"));
  // The bound is checked before any byte is read, so a view that only claims the size is enough here.
  const std::string_view huge("x", 1);
  const std::string_view too_long(huge.data(), ZXL_STRING_MAX + 1);
  EXPECT_THROW(zxl_string_append(&s.v, too_long), std::bad_alloc);
  // The result would be 3 + (ZXL_STRING_MAX - 2) = ZXL_STRING_MAX + 1, one byte over the bound, so
  // even a length that is legal on its own throws here.
  EXPECT_THROW(zxl_string_append(&s.v, std::string_view(huge.data(), ZXL_STRING_MAX - 2)), std::bad_alloc);
  EXPECT_THROW(zxl_string_splice(&s.v, 0, 0, too_long), std::bad_alloc);
  EXPECT_THROW((void)zxl_string(too_long), std::bad_alloc);
  // After every throw, the string keeps its earlier contents.
  EXPECT_EQ(zxl_string_view(s.v), "abc");
}

TEST_F(values, a_copied_object_is_shared)
{
  owned_value_t first(make_object({}));
  owned_value_t copy;
  ASSERT_EQ(zxl_value_copy(&copy.v, &first.v), 0);
  // Copying an object adds a reference instead of duplicating it, so a write through the copy
  // shows in the first value.
  EXPECT_EQ(first.v.object->refs, 2);
  *zxl_attr_slot(copy.v.object, "a") = zxl_long(1);
  EXPECT_EQ(describe(first.v), "OBJECT {a=LONG 1}");
}

TEST_F(values, copy_and_move_write_through_a_ref_and_the_slot_keeps_it)
{
  ASSERT_EQ(zxl_add_global("g"), 0);
  owned_value_t ref(zxl_global_ref(0));
  owned_value_t five(zxl_string("five"));
  // Copying into a REF writes the target, which here is global 0. The REF itself stays a REF, and
  // the source is unchanged.
  ASSERT_EQ(zxl_value_copy(&ref.v, &five.v), 0);
  EXPECT_EQ(describe(zxl_global_at(0)->value), "STRING five");
  EXPECT_EQ(describe(ref.v), "REF -1");
  EXPECT_EQ(describe(five.v), "STRING five");

  owned_value_t six(zxl_long(6));
  // A move through a REF also writes the target, and it leaves the source as LONG 0.
  ASSERT_EQ(zxl_value_move(&ref.v, &six.v), 0);
  EXPECT_EQ(describe(zxl_global_at(0)->value), "LONG 6");
  EXPECT_EQ(describe(six.v), "LONG 0");
  EXPECT_EQ(describe(ref.v), "REF -1");

  // Onto itself: nothing happens, also through the REF.
  ASSERT_EQ(zxl_value_copy(&five.v, &five.v), 0);
  // The destination REF resolves to the source itself. The global keeps LONG 6 instead of being
  // cleared by the move.
  ASSERT_EQ(zxl_value_move(&ref.v, &zxl_global_at(0)->value), 0);
  EXPECT_EQ(describe(zxl_global_at(0)->value), "LONG 6");
  zxl_value_clear(&five.v);
  EXPECT_EQ(describe(five.v), "LONG 0");
}

TEST_F(values, copy_and_move_take_the_source_before_releasing_the_destination)
{
  // The destination is the only holder of the object whose attribute is the source.
  const char *long_text = "an attribute long enough to live in a heap buffer";
  owned_value_t holder(make_object({{"x", zxl_string(long_text)}, {"o", make_object({{"y", zxl_long(7)}})}}));
  // `holder` is the only holder of the object that owns the source attribute. Releasing the
  // destination first would free the source before it was read.
  ASSERT_EQ(zxl_value_copy(&holder.v, zxl_find_attr(holder.v.object, "x")), 0);
  EXPECT_EQ(describe(holder.v), std::string("STRING ") + long_text);

  owned_value_t second(make_object({{"o", make_object({{"y", zxl_long(7)}})}}));
  ASSERT_EQ(zxl_value_move(&second.v, zxl_find_attr(second.v.object, "o")), 0);
  EXPECT_EQ(describe(second.v), "OBJECT {y=LONG 7}");
  // After the outer object is released, the moved inner object is held only by `second`.
  EXPECT_EQ(second.v.object->refs, 1);
}

TEST_F(values, invalid_kinds_and_null_slots_are_internal_errors)
{
  zxl_value_t bad;
  // Copying an invalid kind fails with internal error 283 and moving one fails with 282. This is
  // checked for ZK_ANY and for the raw kinds 11 and 1.
  bad.kind = ZK_ANY;
  owned_value_t destination;
  EXPECT_EQ(interr_number([&] { (void)zxl_value_copy(&destination.v, &bad); }), 283);
  EXPECT_EQ(interr_number([&] { (void)zxl_value_move(&destination.v, &bad); }), 282);
  bad.kind = 11;
  EXPECT_EQ(interr_number([&] { (void)zxl_value_copy(&destination.v, &bad); }), 283);
  bad.kind = 1;
  EXPECT_EQ(interr_number([&] { (void)zxl_value_move(&destination.v, &bad); }), 282);
  EXPECT_EQ(interr_number([] { zxl_value_clear(nullptr); }), 2656);
  // After the failed copies and moves, the destination still holds its LONG 0.
  EXPECT_EQ(describe(destination.v), "LONG 0");
}

TEST_F(values, deref_follows_chains_detects_cycles_and_honours_its_flags)
{
  zxl_slot_owner_t owner;
  owner.stack.push_back(zxl_long(0));                // 0: a REF to slot 1, set below
  owner.stack.push_back(zxl_long(0));                // 1: a REF to global 0
  owner.stack.push_back(zxl_string("end of chain")); // 2
  owner.stack[0] = zxl_slot_ref(&owner, 1);
  owner.stack[1] = zxl_global_ref(0);
  ASSERT_EQ(zxl_add_global("g"), 0);
  // The chain runs slot 0 → slot 1 → global 0 → slot 2, and slot 2 holds the string.
  zxl_global_at(0)->value = zxl_slot_ref(&owner, 2);

  owned_value_t start(zxl_slot_ref(&owner, 0));
  EXPECT_EQ(zxl_value_deref(&start.v, 0), &owner.stack[2]);
  // ZXL_DEREF_ONE_LEVEL stops at the first target: `start` refers to slot 0, so slot 0 is returned
  // even though it is itself a REF.
  EXPECT_EQ(zxl_value_deref(&start.v, ZXL_DEREF_ONE_LEVEL), &owner.stack[0]);
  EXPECT_EQ(zxl_value_deref(&owner.stack[2], 0), &owner.stack[2]);
  // ZXL_DEREF_REPLACE copies the end of the chain into the REF itself and returns it. The slots
  // along the way keep their REFs.
  EXPECT_EQ(zxl_value_deref(&start.v, ZXL_DEREF_REPLACE), &start.v);
  EXPECT_EQ(describe(start.v), "STRING end of chain");
  EXPECT_EQ(describe(owner.stack[0]), "REF 1");

  // Flag 1 with flag 2: the first target, copied into the slot.
  owned_value_t one(zxl_slot_ref(&owner, 0));
  EXPECT_EQ(zxl_value_deref(&one.v, ZXL_DEREF_ONE_LEVEL | ZXL_DEREF_REPLACE), &one.v);
  EXPECT_EQ(describe(one.v), "REF 1");

  // A REF to a REF that refers back to the first.
  zxl_value_replace(&owner.stack[2], zxl_slot_ref(&owner, 0));
  qerrno_set(0);
  owned_value_t cyclic(zxl_slot_ref(&owner, 0));
  EXPECT_EQ(zxl_value_deref(&cyclic.v, 0), nullptr);
  EXPECT_EQ(qerrno_get(), 1563);
  EXPECT_EQ(zxl_value_deref(&cyclic.v, ZXL_DEREF_REPLACE), nullptr);
  // With replacement requested on a cycle, the REF is left as it was.
  EXPECT_EQ(describe(cyclic.v), "REF 0");
  // One level still works on a cycle.
  EXPECT_EQ(zxl_value_deref(&cyclic.v, ZXL_DEREF_ONE_LEVEL), &owner.stack[0]);
  // A REF to itself.
  owner.stack[1] = zxl_slot_ref(&owner, 1);
  qerrno_set(0);
  EXPECT_EQ(zxl_value_deref(&owner.stack[1], 0), nullptr);
  EXPECT_EQ(qerrno_get(), 1563);
}

TEST_F(values, a_long_ref_chain_is_followed_and_its_cycle_found)
{
  zxl_slot_owner_t owner;
  const int32_t n = 2000;
  // 2000 slots each refer to the next one, and the last slot, at index 2000, holds 42.
  for ( int32_t k = 0; k < n; ++k )
    owner.stack.push_back(zxl_slot_ref(&owner, k + 1));
  owner.stack.push_back(zxl_long(42));
  EXPECT_EQ(describe(*zxl_value_deref(&owner.stack[0], 0)), "LONG 42");
  // The last slot now refers to slot 1000, so the loop does not include the starting slot. The
  // cycle must still be found from outside it.
  owner.stack[size_t(n)] = zxl_slot_ref(&owner, n / 2);
  qerrno_set(0);
  EXPECT_EQ(zxl_value_deref(&owner.stack[0], 0), nullptr);
  EXPECT_EQ(qerrno_get(), 1563);
}

TEST_F(values, a_ref_to_an_ended_owner_or_past_the_depth_is_dangling)
{
  // Placement new into the same storage puts a second owner at the first owner's address.
  alignas(zxl_slot_owner_t) unsigned char place[sizeof(zxl_slot_owner_t)];
  zxl_slot_owner_t *first = new (place) zxl_slot_owner_t;
  first->stack.push_back(zxl_long(1));
  owned_value_t ref(zxl_slot_ref(first, 0));
  EXPECT_NE(zxl_value_deref(&ref.v, 0), nullptr);
  first->~zxl_slot_owner_t();
  // A new owner at the same address does not revive the REF.
  zxl_slot_owner_t *second = new (place) zxl_slot_owner_t;
  second->stack.push_back(zxl_long(2));
  qerrno_set(0);
  // The REF is detected as dangling even though an owner sits at the same address, so it must
  // identify its owner by more than the address.
  EXPECT_EQ(zxl_value_deref(&ref.v, 0), nullptr);
  EXPECT_EQ(qerrno_get(), 1563);
  // Slot 1 lies past `second`'s single slot. Dereferencing it gives null, and copying into it
  // fails with 1563 without writing anything.
  owned_value_t past(zxl_slot_ref(second, 1));
  EXPECT_EQ(zxl_value_deref(&past.v, ZXL_DEREF_ONE_LEVEL), nullptr);
  owned_value_t value(zxl_long(3));
  EXPECT_EQ(zxl_value_copy(&past.v, &value.v), 1563);
  second->~zxl_slot_owner_t();

  owned_value_t global(zxl_global_ref(5));
  // A global REF whose index is past the globals fails with internal error 288, the same error as
  // `zxl_global_at` out of range.
  EXPECT_EQ(interr_number([&] { (void)zxl_value_deref(&global.v, 0); }), 288);
}

} // namespace
