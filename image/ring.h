#pragma once
// The address/byte ring between the record reader and the write blocks.

#include <cstdint>

namespace zorvena {

constexpr std::uint16_t kRingSize = 300;
constexpr std::uint16_t kBlockSize = 128;

struct AddressRing {
  std::uint8_t UserBin[kRingSize] = {};
  std::uint32_t BinAdr[kRingSize] = {};
  std::uint16_t UBwrp = 0;
  std::uint16_t UBrdp = 0;
  std::uint8_t WrBinBlk[kBlockSize] = {};
  std::uint32_t WrBlkAdr = 0;
};

// Entries waiting in the ring, 0 to 299.
std::uint16_t get_bin_len(const AddressRing& ring);
// Fills the write block with 0xFF.
void clr_binbuf(AddressRing& ring);
// Builds the next write block from the oldest entries: 0, or 1 when the ring is empty.
std::uint16_t setbinblk(AddressRing& ring);
// Appends one entry; false when the ring has become full (and reads as empty).
bool append_entry(AddressRing& ring, std::uint32_t adr, std::uint8_t byte);

}  // namespace zorvena
