#include "support/rar_archives.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace zebdex::testing {

namespace {
constexpr uint32_t kDosDirectory = 0x10;
constexpr uint32_t kDosArchive = 0x20;

uint32_t crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A number in little-endian order, in so many bytes.
void putFixed(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// A number in RAR 5's variable length: seven bits a byte, the lowest first, the top bit set
// on every byte but the last.
void putVint(std::string& out, uint64_t value) {
    do {
        char low = static_cast<char>(value & 0x7F);
        value >>= 7;
        out += static_cast<char>(low | (value ? 0x80 : 0));
    } while (value);
}

uint32_t dosDateTime(const RarDate& d) {
    return static_cast<uint32_t>(d.year - 1980) << 25 | static_cast<uint32_t>(d.month) << 21 |
           static_cast<uint32_t>(d.day) << 16 | static_cast<uint32_t>(d.hour) << 11 |
           static_cast<uint32_t>(d.minute) << 5 | static_cast<uint32_t>(d.second / 2);
}

uint32_t unixTime(const RarDate& d) {
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.minute;
    tm.tm_sec = d.second;
    return static_cast<uint32_t>(timegm(&tm));
}

// RAR 4: a block is the low half of the CRC32 of the rest of its header, then its type,
// flags, header size and the fields of its type.
std::string rar4Block(uint8_t type, uint16_t flags, std::string_view fields) {
    std::string header(1, static_cast<char>(type));
    putFixed(header, flags, 2);
    putFixed(header, 7 + fields.size(), 2);
    header += fields;
    std::string block;
    putFixed(block, crc32(header) & 0xFFFF, 2);
    return block + header;
}

std::string rar4(const std::vector<RarMember>& members) {
    constexpr uint8_t kMainHeader = 0x73, kFileHeader = 0x74, kEndOfArchive = 0x7B;
    constexpr uint16_t kLongBlock = 0x8000, kDirectoryWindow = 0x00E0, kSkipIfUnknown = 0x4000;
    constexpr uint8_t kWin32 = 2, kVersion20 = 20, kStore = 0x30;
    std::string out("Rar!\x1A\x07\x00", 7);  // the marker block
    out += rar4Block(kMainHeader, 0, std::string(6, '\0'));
    for (const RarMember& m : members) {
        std::string name = m.path;
        std::replace(name.begin(), name.end(), '/', '\\');
        const std::string data = m.directory ? std::string() : m.bytes;
        std::string fields;
        putFixed(fields, data.size(), 4);  // packed size: the data that follows the header
        putFixed(fields, data.size(), 4);  // unpacked size
        fields += static_cast<char>(kWin32);
        putFixed(fields, crc32(data), 4);
        putFixed(fields, dosDateTime(m.date), 4);
        fields += static_cast<char>(kVersion20);
        fields += static_cast<char>(kStore);
        putFixed(fields, name.size(), 2);
        putFixed(fields, m.directory ? kDosDirectory : kDosArchive, 4);
        fields += name;
        out += rar4Block(kFileHeader, kLongBlock | (m.directory ? kDirectoryWindow : 0), fields);
        out += data;
    }
    return out + rar4Block(kEndOfArchive, kSkipIfUnknown, "");
}

// RAR 5: a header is the CRC32 of the rest of it, then its size, type, flags and the fields
// of its type, the numbers in variable length.
std::string rar5Header(uint64_t type, uint64_t flags, std::string_view fields) {
    std::string body;
    putVint(body, type);
    putVint(body, flags);
    body += fields;
    std::string sized;
    putVint(sized, body.size());
    sized += body;
    std::string header;
    putFixed(header, crc32(sized), 4);
    return header + sized;
}

std::string rar5(const std::vector<RarMember>& members) {
    constexpr uint64_t kMainHeader = 1, kFileHeader = 2, kEndOfArchive = 5;
    constexpr uint64_t kDataArea = 0x0002;
    constexpr uint64_t kDirectory = 0x0001, kUnixTime = 0x0002, kDataCrc = 0x0004;
    constexpr uint64_t kStore = 0, kWindows = 0;
    std::string out("Rar!\x1A\x07\x01\x00", 8);
    std::string none;
    putVint(none, 0);
    out += rar5Header(kMainHeader, 0, none);  // archive flags: one volume, not solid
    for (const RarMember& m : members) {
        const std::string data = m.directory ? std::string() : m.bytes;
        // A directory too has a data area, of no bytes, as RAR writes it.
        std::string fields;
        putVint(fields, data.size());  // the data area's size
        putVint(fields, kUnixTime | (m.directory ? kDirectory : kDataCrc));
        putVint(fields, data.size());  // unpacked size
        putVint(fields, m.directory ? kDosDirectory : kDosArchive);
        putFixed(fields, unixTime(m.date), 4);
        if (!m.directory) putFixed(fields, crc32(data), 4);
        putVint(fields, kStore);  // compression: version 0, method store
        putVint(fields, kWindows);
        putVint(fields, m.path.size());
        fields += m.path;
        out += rar5Header(kFileHeader, kDataArea, fields) + data;
    }
    return out + rar5Header(kEndOfArchive, 0, none);  // end flags: the last volume
}
}  // namespace

std::string rarArchive(RarFormat format, const std::vector<RarMember>& members) {
    return format == RarFormat::Rar4 ? rar4(members) : rar5(members);
}

}  // namespace zebdex::testing
