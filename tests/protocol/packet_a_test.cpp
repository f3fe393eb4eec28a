// The bytes of the A packet.

#include "protocol/write_block.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace zorvena {
namespace {

struct PacketCase {
  const char* name;
  std::uint32_t adr;
  std::array<std::uint8_t, 4> adr_bytes;
  std::uint16_t sum;
  std::uint16_t chksum;
};

std::array<std::uint8_t, kBlockSize> block_for(const PacketCase& c) {
  std::array<std::uint8_t, kBlockSize> block{};
  for (std::uint16_t i = 0; i < kBlockSize; ++i) {
    if (c.adr == 0) block[i] = 0xFF;
    else if (c.adr == 0x7F80) block[i] = 0x00;
    else block[i] = static_cast<std::uint8_t>(i);
  }
  return block;
}

TEST(BuildPacketA, LayoutAndChecksum) {
  const PacketCase cases[] = {
      {"all 0xFF at 0", 0x0000, {0, 0, 0, 0}, 0x7FC1, 0x803F},
      {"all 0x00 at 0x7F80", 0x7F80, {0, 0, 0x7F, 0x80}, 0x0140, 0xFEC0},
      {"0 to 127 at 0x1000", 0x1000, {0, 0, 0x10, 0x00}, 0x2011, 0xDFEF},
  };
  for (const PacketCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto block = block_for(c);
    std::array<std::uint8_t, 139> out;
    out.fill(0xEE);
    build_packet_a(block.data(), c.adr, out.data());

    EXPECT_EQ(out[0], 0x41);
    EXPECT_EQ(out[1], 0x00);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[2 + k], c.adr_bytes[k]) << k;
    for (int k = 0; k < kBlockSize; ++k) ASSERT_EQ(out[6 + k], block[k]) << k;
    EXPECT_EQ(out[134], c.chksum >> 8);
    EXPECT_EQ(out[135], c.chksum & 0xFF);
    EXPECT_EQ(out[136], 0x0D);
    EXPECT_EQ(out[137], 0xEE) << "nothing written past the packet";

    unsigned sum = 0x41;
    for (int k = 2; k < 134; ++k) sum += out[k];
    EXPECT_EQ(sum, c.sum);
    EXPECT_EQ((sum + c.chksum) & 0xFFFF, 0u);
  }
}

TEST(BuildPacketA, HighAddressBytesCountInTheSum) {
  std::array<std::uint8_t, kBlockSize> block{};
  std::array<std::uint8_t, 137> out{};
  build_packet_a(block.data(), 0x12345680, out.data());
  EXPECT_EQ(out[2], 0x12);
  EXPECT_EQ(out[3], 0x34);
  EXPECT_EQ(out[4], 0x56);
  EXPECT_EQ(out[5], 0x80);
  const unsigned sum = 0x41 + 0x12 + 0x34 + 0x56 + 0x80;
  EXPECT_EQ(out[134] * 256 + out[135], (0x10000 - sum) & 0xFFFF);
}

}  // namespace
}  // namespace zorvena
