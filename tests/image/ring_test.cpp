#include "image/ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zorvena {
namespace {

struct Block {
  std::uint32_t adr;
  std::vector<std::pair<int, std::uint8_t>> bytes;  // positions that are not 0xFF
};

// Cuts every block out of the ring and lists the non-0xFF positions of each.
std::vector<Block> drain(AddressRing& ring) {
  std::vector<Block> out;
  while (setbinblk(ring) == 0) {
    Block b{ring.WrBlkAdr, {}};
    for (int i = 0; i < kBlockSize; ++i) {
      if (ring.WrBinBlk[i] != 0xFF) b.bytes.emplace_back(i, ring.WrBinBlk[i]);
    }
    out.push_back(b);
    if (out.size() > 1000) break;
  }
  return out;
}

// Appends the addresses with byte values that are never 0xFF.
void fill(AddressRing& ring, const std::vector<std::uint32_t>& adrs) {
  for (std::uint32_t a : adrs) ASSERT_TRUE(append_entry(ring, a, static_cast<std::uint8_t>(a % 0xFE)));
}

std::vector<std::uint32_t> range(std::uint32_t from, std::uint32_t to) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t a = from; a <= to; ++a) v.push_back(a);
  return v;
}

std::vector<std::pair<int, std::uint8_t>> positions(int from, int to, std::uint32_t adr0) {
  std::vector<std::pair<int, std::uint8_t>> v;
  for (int i = from; i <= to; ++i) v.emplace_back(i, static_cast<std::uint8_t>((adr0 + i) % 0xFE));
  return v;
}

TEST(RingTest, EmptyRingGivesOneAndAnErasedBlock) {
  AddressRing ring;
  ring.WrBlkAdr = 0x1280;
  ring.WrBinBlk[3] = 0;
  EXPECT_EQ(get_bin_len(ring), 0);
  EXPECT_EQ(setbinblk(ring), 1);
  EXPECT_EQ(ring.WrBlkAdr, 0x1280u);
  for (std::uint8_t b : ring.WrBinBlk) EXPECT_EQ(b, 0xFF);
}

TEST(RingTest, LengthWrapsAroundTheRing) {
  AddressRing ring;
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {{5, 290}, {0, 0}, {299, 0}, {0, 299}, {150, 100}};
  const std::uint16_t want[] = {15, 0, 299, 1, 50};
  for (int i = 0; i < 5; ++i) {
    ring.UBwrp = cases[i].first;
    ring.UBrdp = cases[i].second;
    EXPECT_EQ(get_bin_len(ring), want[i]) << i;
  }
}

TEST(RingTest, ThreeHundredthEntryMakesTheRingReadEmpty) {
  AddressRing ring;
  ring.UBwrp = ring.UBrdp = 17;
  for (int i = 0; i < 298; ++i) ASSERT_TRUE(append_entry(ring, i, 1));
  EXPECT_TRUE(append_entry(ring, 298, 1));
  EXPECT_EQ(get_bin_len(ring), 299);
  EXPECT_FALSE(append_entry(ring, 299, 1));
  EXPECT_EQ(ring.UBwrp, ring.UBrdp);
  EXPECT_EQ(get_bin_len(ring), 0);
}

TEST(RingTest, BlocksFromRunsGapsAndRepeats) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> adrs;
    std::vector<Block> want;
  };
  std::vector<std::uint32_t> split = range(0x0000, 0x000F);
  for (std::uint32_t a : range(0x0100, 0x010F)) split.push_back(a);
  for (std::uint32_t a : range(0x0010, 0x001F)) split.push_back(a);
  std::vector<std::uint32_t> descending = {0x0105, 0x0104, 0x0103};

  const Case cases[] = {
      {"single byte at 5", {0x0005}, {{0x0000, positions(5, 5, 0)}}},
      {"256 in order", range(0x0000, 0x00FF), {{0x0000, positions(0, 127, 0)}, {0x0080, positions(0, 127, 0x80)}}},
      {"gap", {0x0010, 0x0012}, {{0x0000, {{16, 0x10}, {18, 0x12}}}}},
      {"out of order run",
       split,
       {{0x0000, positions(0, 15, 0)}, {0x0100, positions(0, 15, 0x100)}, {0x0000, positions(16, 31, 0)}}},
      {"same address twice", {0x0040, 0x0040}, {{0x0000, {{64, 0x40}}}, {0x0000, {{64, 0x40}}}}},
      {"7FFF then 8000", {0x7FFF, 0x8000}, {{0x7F80, positions(127, 127, 0x7F80)}, {0x8000, positions(0, 0, 0x8000)}}},
      {"descending", descending,
       {{0x0100, {{5, 0x105 % 0xFE}}}, {0x0100, {{4, 0x104 % 0xFE}}}, {0x0100, {{3, 0x103 % 0xFE}}}}},
      {"32-bit address", {0xFFFFFF7F, 0xFFFFFF80},
       {{0xFFFFFF00, {{127, 0xFFFFFF7Fu % 0xFE}}}, {0xFFFFFF80, {{0, 0xFFFFFF80u % 0xFE}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddressRing ring;
    ring.UBwrp = ring.UBrdp = 280;  // runs across the wrap of the ring
    fill(ring, c.adrs);
    std::vector<Block> got = drain(ring);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].adr, c.want[i].adr) << "block " << i;
      EXPECT_EQ(got[i].bytes, c.want[i].bytes) << "block " << i;
    }
    EXPECT_EQ(get_bin_len(ring), 0);
  }
}

TEST(RingTest, BlockStopsAtItsEndAndLeavesTheRest) {
  AddressRing ring;
  fill(ring, range(0x0070, 0x0090));
  ASSERT_EQ(setbinblk(ring), 0);
  EXPECT_EQ(ring.WrBlkAdr, 0x0000u);
  EXPECT_EQ(get_bin_len(ring), 0x11);
  EXPECT_EQ(ring.BinAdr[ring.UBrdp], 0x0080u);
}

}  // namespace
}  // namespace zorvena
