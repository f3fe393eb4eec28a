#include "image/ring.h"

#include <cstring>

namespace zorvena {

std::uint16_t get_bin_len(const AddressRing& ring) {
  std::int16_t len = static_cast<std::int16_t>(ring.UBwrp - ring.UBrdp);
  if (len < 0) len = static_cast<std::int16_t>(len + kRingSize);
  return static_cast<std::uint16_t>(len);
}

void clr_binbuf(AddressRing& ring) { std::memset(ring.WrBinBlk, 0xFF, kBlockSize); }

std::uint16_t setbinblk(AddressRing& ring) {
  clr_binbuf(ring);
  if (ring.UBwrp == ring.UBrdp) return 1;
  const std::uint32_t top_adr = ring.BinAdr[ring.UBrdp];
  ring.WrBlkAdr = top_adr & ~static_cast<std::uint32_t>(kBlockSize - 1);
  // Positions below the oldest entry keep 0xFF; one run of rising addresses fills the rest.
  bool empty = false;
  for (std::uint32_t i = top_adr - ring.WrBlkAdr; i < kBlockSize; ++i) {
    if (ring.UBwrp == ring.UBrdp) empty = true;
    const bool adr_jmp = ring.BinAdr[ring.UBrdp] != ring.WrBlkAdr + i;
    if (adr_jmp || empty) continue;
    ring.WrBinBlk[i] = ring.UserBin[ring.UBrdp];
    if (++ring.UBrdp == kRingSize) ring.UBrdp = 0;
  }
  return 0;
}

bool append_entry(AddressRing& ring, std::uint32_t adr, std::uint8_t byte) {
  ring.UserBin[ring.UBwrp] = byte;
  ring.BinAdr[ring.UBwrp] = adr;
  if (++ring.UBwrp == kRingSize) ring.UBwrp = 0;
  return ring.UBwrp != ring.UBrdp;
}

}  // namespace zorvena
