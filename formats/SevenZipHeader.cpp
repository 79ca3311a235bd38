#include "formats/SevenZipHeader.h"

#include <bit>
#include <cstring>
#include <vector>

#include "util/DString.h"

namespace velmora {

namespace {

// Field identifiers of a 7-Zip header.
enum : uint8_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kEncodedHeader = 0x17,
};

// The walk cannot go on (the header ends early, a field is unknown): what follows is the
// library's to judge.
struct Unreadable {};

// A header that would make the library reserve what it cannot hold.
struct Fault {
  std::string reason;
};

uint64_t Sum(uint64_t a, uint64_t b) {
  if (a > UINT64_MAX - b) throw Unreadable{};
  return a + b;
}

class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

  [[nodiscard]] uint64_t Left() const { return static_cast<uint64_t>(end_ - at_); }

  uint8_t Byte() {
    if (at_ == end_) throw Unreadable{};
    return *at_++;
  }

  void Expect(uint8_t id) {
    if (Byte() != id) throw Unreadable{};
  }

  // A number of one to nine bytes: the leading one bits of the first byte count the bytes
  // that follow (little-endian), and the rest of the first byte is the highest part.
  uint64_t Number() {
    const uint8_t first = Byte();
    const int more = std::countl_one(first);
    uint64_t value = 0;
    for (int i = 0; i < more; ++i) value |= static_cast<uint64_t>(Byte()) << (8 * i);
    if (more < 8) value |= static_cast<uint64_t>(first & (0x7F >> more)) << (8 * more);
    return value;
  }

  void Skip(uint64_t count) {
    if (count > Left()) throw Unreadable{};
    at_ += count;
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

// A list of count CRCs, each present or not.
void SkipDigests(Cursor& c, uint64_t count) {
  uint64_t present = count;
  if (c.Byte() == 0) {
    if (count / 8 >= c.Left()) throw Unreadable{};
    present = 0;
    for (uint64_t i = 0; i < (count + 7) / 8; ++i) present += std::popcount(c.Byte());
  }
  if (present > c.Left() / 4) throw Unreadable{};
  c.Skip(4 * present);
}

// The library reserves memory for a count of items before it reads them; each takes at
// least a byte of the header, so a count beyond the bytes left is forged.
void CheckCount(const Cursor& c, uint64_t count, const char* items) {
  if (count > c.Left()) {
    throw Fault{"damaged archive: its header declares " + FormatThousands(count) + " " + items +
                ", more than it holds"};
  }
}

void SkipPackInfo(Cursor& c) {
  c.Number();  // where the packed streams start
  const uint64_t streams = c.Number();
  CheckCount(c, streams, "packed streams");
  for (uint8_t id = c.Byte(); id != kEnd; id = c.Byte()) {
    if (id == kSize) {
      for (uint64_t i = 0; i < streams; ++i) c.Number();
    } else if (id == kCrc) {
      SkipDigests(c, streams);
    } else {
      throw Unreadable{};
    }
  }
}

// One folder (a chain of coders); returns how many streams its coders put out.
uint64_t CheckFolder(Cursor& c) {
  const uint64_t coders = c.Number();
  uint64_t streamsIn = 0;
  uint64_t streamsOut = 0;
  for (uint64_t i = 0; i < coders; ++i) {
    const uint8_t flags = c.Byte();
    if (flags & 0x80) throw Unreadable{};  // alternative methods, never written
    c.Skip(flags & 0x0F);                  // the method's identifier
    if (flags & 0x10) {
      streamsIn = Sum(streamsIn, c.Number());
      streamsOut = Sum(streamsOut, c.Number());
    } else {
      streamsIn = Sum(streamsIn, 1);
      streamsOut = Sum(streamsOut, 1);
    }
    if (flags & 0x20) {
      const uint64_t properties = c.Number();
      if (properties > c.Left()) {
        throw Fault{"damaged archive: a coder's properties are said to take " +
                    FormatThousands(properties) + " bytes, more than its header holds"};
      }
      c.Skip(properties);
    }
  }
  if (streamsOut == 0 || streamsIn < streamsOut - 1) throw Unreadable{};
  const uint64_t bonds = streamsOut - 1;
  for (uint64_t i = 0; i < bonds; ++i) {
    c.Number();
    c.Number();
  }
  const uint64_t packed = streamsIn - bonds;
  if (packed > 1) {
    for (uint64_t i = 0; i < packed; ++i) c.Number();
  }
  return streamsOut;
}

void CheckUnpackInfo(Cursor& c) {
  c.Expect(kFolder);
  const uint64_t folders = c.Number();
  CheckCount(c, folders, "folders");
  if (c.Byte() != 0) throw Unreadable{};  // folders kept in another stream
  std::vector<uint64_t> outputs;
  for (uint64_t i = 0; i < folders; ++i) outputs.push_back(CheckFolder(c));
  c.Expect(kCodersUnpackSize);
  for (const uint64_t count : outputs) {
    for (uint64_t i = 0; i < count; ++i) c.Number();
  }
  uint8_t id = c.Byte();
  if (id == kCrc) {
    SkipDigests(c, folders);
    id = c.Byte();
  }
  if (id != kEnd) throw Unreadable{};
}

// An optional part of the header: walked when id (the field just read) starts it. Returns
// the field after it, or id itself when the part is absent.
uint8_t AfterOptional(Cursor& c, uint8_t id, uint8_t part, void (*walk)(Cursor&)) {
  if (id != part) return id;
  walk(c);
  return c.Byte();
}

// The packed and unpacked streams of a header's streams section, up to its end. The sizes
// of the files in them (a part of its own) declare nothing the library reserves beyond what
// it can hold, and are not walked.
void CheckStreams(Cursor& c) {
  uint8_t id = AfterOptional(c, c.Byte(), kPackInfo, SkipPackInfo);
  id = AfterOptional(c, id, kUnpackInfo, CheckUnpackInfo);
  if (id != kEnd) throw Unreadable{};
}

void CheckHeader(Cursor& c) {
  const uint8_t kind = c.Byte();
  if (kind == kEncodedHeader) {
    CheckStreams(c);
    return;
  }
  if (kind != kHeader) throw Unreadable{};
  uint8_t id = c.Byte();
  if (id == kArchiveProperties) {
    for (uint8_t type = c.Byte(); type != kEnd; type = c.Byte()) c.Skip(c.Number());
    id = c.Byte();
  }
  id = AfterOptional(c, id, kAdditionalStreamsInfo, CheckStreams);
  id = AfterOptional(c, id, kMainStreamsInfo, CheckStreams);
  // The library reserves an entry for every file the list declares.
  if (id == kFilesInfo) CheckCount(c, c.Number(), "files");
}

uint64_t LittleEndian64(const uint8_t* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

std::optional<SevenZipHeaderPlace> SevenZipHeaderPlaceOf(const uint8_t* start, size_t size) {
  static const uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
  if (size < kSevenZipStartBytes || std::memcmp(start, kSignature, sizeof kSignature) != 0) {
    return std::nullopt;
  }
  const uint64_t offset = LittleEndian64(start + 12);
  if (offset > UINT64_MAX - kSevenZipStartBytes) return std::nullopt;
  return SevenZipHeaderPlace{offset + kSevenZipStartBytes, LittleEndian64(start + 20)};
}

std::string SevenZipHeaderFault(const uint8_t* header, size_t size) {
  Cursor c(header, size);
  try {
    CheckHeader(c);
  } catch (const Unreadable&) {
  } catch (const Fault& fault) {
    return fault.reason;
  }
  return std::string();
}

}  // namespace velmora
