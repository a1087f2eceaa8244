#include "support/teledisk_advanced.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace zebdex::testing {

namespace {
constexpr size_t kHeaderBytes = 12;  // signature to header check, never compressed
constexpr size_t kCheckedBytes = 10;

constexpr int kWindow = 4096;  // bytes a match may reach back, less the longest match
constexpr int kShortest = 3;   // a shorter repeat is sent as its bytes
constexpr int kLongest = 60;
constexpr int kSymbols = 256 + kLongest - kShortest + 1;  // bytes, then match lengths
constexpr int kNodes = 2 * kSymbols - 1;
constexpr int kRoot = kNodes - 1;
constexpr unsigned kRebuildAt = 0x8000;  // the root's count that halves every count

// Bits written first to last, each byte filled from its top bit; the last byte padded with
// zeros.
class BitWriter {
  public:
    void put(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<uint8_t>(byte_ << 1 | ((bits >> i) & 1));
            if (++filled_ == 8) {
                out_ += static_cast<char>(byte_);
                byte_ = 0;
                filled_ = 0;
            }
        }
    }
    std::string finish() {
        if (filled_ > 0) put(0, 8 - filled_);
        return std::move(out_);
    }

  private:
    std::string out_;
    uint8_t byte_ = 0;
    int filled_ = 0;
};

// The adaptive Huffman code of the symbols: a tree whose nodes are kept in order of their
// counts, position 0 the smallest, a node's two sons side by side, the left one at an even
// position. Each symbol sent counts once more, and the node moves up past the nodes it now
// outnumbers; when the root's count reaches kRebuildAt every leaf's count is halved (rounded
// up) and the tree built again. The reader keeps the same tree, so both must follow these
// rules alike.
class AdaptiveCode {
  public:
    AdaptiveCode() {
        for (int s = 0; s < kSymbols; ++s) {
            count_[s] = 1;
            son_[s] = s + kNodes;
            parent_[s + kNodes] = s;
        }
        for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
            count_[j] = count_[i] + count_[i + 1];
            son_[j] = i;
            parent_[i] = parent_[i + 1] = j;
        }
        count_[kNodes] = 0xFFFF;  // a stop for the climb in update
        parent_[kRoot] = 0;
    }

    void send(int symbol, BitWriter& out) {
        // The path from the leaf up to the root, then sent from the root down.
        std::vector<int> path;
        for (int node = parent_[symbol + kNodes]; node != kRoot; node = parent_[node])
            path.push_back(node & 1);
        for (auto bit = path.rbegin(); bit != path.rend(); ++bit) out.put(*bit, 1);
        update(symbol);
    }

  private:
    void update(int symbol) {
        if (count_[kRoot] == kRebuildAt) rebuild();
        int node = parent_[symbol + kNodes];
        do {
            const unsigned count = ++count_[node];
            int last = node + 1;
            if (count > count_[last]) {
                // The last node of the smaller count takes this node's place, and this
                // node its.
                while (count > count_[++last]) {
                }
                --last;
                count_[node] = count_[last];
                count_[last] = count;
                swapSubtrees(node, last);
                node = last;
            }
            node = parent_[node];
        } while (node != 0);
    }

    void swapSubtrees(int a, int b) {
        const int sonA = son_[a], sonB = son_[b];
        setParent(sonA, b);
        setParent(sonB, a);
        son_[b] = sonA;
        son_[a] = sonB;
    }

    // A leaf's marker, or both sons of an inner node, point back at the node.
    void setParent(int son, int node) {
        parent_[son] = node;
        if (son < kNodes) parent_[son + 1] = node;
    }

    void rebuild() {
        // The leaves, in their order, at the bottom with halved counts.
        int leaves = 0;
        for (int i = 0; i < kNodes; ++i) {
            if (son_[i] >= kNodes) {
                count_[leaves] = (count_[i] + 1) / 2;
                son_[leaves] = son_[i];
                ++leaves;
            }
        }
        // Each pair joined in turn, the new node placed after every node of its count or
        // less.
        for (int i = 0, j = kSymbols; j < kNodes; i += 2, ++j) {
            const unsigned count = count_[i] + count_[i + 1];
            int at = j - 1;
            while (count < count_[at]) --at;
            ++at;
            std::copy_backward(count_.begin() + at, count_.begin() + j, count_.begin() + j + 1);
            std::copy_backward(son_.begin() + at, son_.begin() + j, son_.begin() + j + 1);
            count_[at] = count;
            son_[at] = i;
        }
        for (int i = 0; i < kNodes; ++i) setParent(son_[i], i);
    }

    std::array<unsigned, kNodes + 1> count_{};
    std::array<int, kNodes + kSymbols> parent_{};  // of nodes, then the leaves of symbols
    std::array<int, kNodes> son_{};                // a left son, or a leaf's symbol + kNodes
};

// How far back a match begins, less one: the upper 6 of its 12 bits in a fixed prefix code
// (shorter for nearer matches), the lower 6 as they are.
void sendDistance(int distance, BitWriter& out) {
    // Code lengths of the 64 upper parts, the codes given in order of length.
    constexpr std::array<std::pair<int, int>, 6> kLengths = {
        {{3, 1}, {4, 3}, {5, 8}, {6, 12}, {7, 24}, {8, 16}}};
    const int upper = distance >> 6;
    int first = 0, code = 0, length = 0;
    for (const auto& [bits, many] : kLengths) {
        code <<= bits - length;
        length = bits;
        if (upper < first + many) {
            out.put(static_cast<uint32_t>(code + upper - first), bits);
            break;
        }
        code += many;
        first += many;
    }
    out.put(static_cast<uint32_t>(distance & 0x3F), 6);
}

// The longest earlier repeat of the bytes at pos, through chains of earlier positions
// that begin with the same three bytes; {length, distance}, length 0 when there is none.
class MatchFinder {
  public:
    explicit MatchFinder(const std::string& data) : data_(data), chain_(data.size(), -1) {
        heads_.fill(-1);
    }

    std::pair<int, int> longest(size_t pos) const {
        int bestLength = 0, bestDistance = 0, tries = 256;
        const size_t room = std::min<size_t>(kLongest, data_.size() - pos);
        if (room < static_cast<size_t>(kShortest)) return {0, 0};
        for (int at = heads_[hash(pos)]; at >= 0 && tries-- > 0; at = chain_[at]) {
            const size_t distance = pos - static_cast<size_t>(at);
            if (distance > static_cast<size_t>(kWindow - kLongest)) break;
            size_t n = 0;
            while (n < room && data_[static_cast<size_t>(at) + n] == data_[pos + n]) ++n;
            if (static_cast<int>(n) > bestLength) {
                bestLength = static_cast<int>(n);
                bestDistance = static_cast<int>(distance);
            }
        }
        return bestLength >= kShortest ? std::pair{bestLength, bestDistance} : std::pair{0, 0};
    }

    // Takes the bytes at pos into the chains.
    void add(size_t pos) {
        if (pos + kShortest > data_.size()) return;
        const size_t h = hash(pos);
        chain_[pos] = heads_[h];
        heads_[h] = static_cast<int>(pos);
    }

  private:
    size_t hash(size_t pos) const {
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(data_[pos + i]); };
        return (size_t(byte(0)) << 8 ^ size_t(byte(1)) << 4 ^ byte(2)) & 0xFFF;
    }

    const std::string& data_;
    std::array<int, 4096> heads_;
    std::vector<int> chain_;
};

// The bytes as repeats of earlier bytes and bytes of their own, every symbol in the adaptive
// code.
std::string compress(const std::string& data) {
    BitWriter out;
    AdaptiveCode code;
    MatchFinder finder(data);
    size_t pos = 0;
    while (pos < data.size()) {
        const auto [length, distance] = finder.longest(pos);
        if (length == 0) {
            code.send(static_cast<uint8_t>(data[pos]), out);
            finder.add(pos++);
            continue;
        }
        code.send(256 + length - kShortest, out);
        sendDistance(distance - 1, out);
        for (int i = 0; i < length; ++i) finder.add(pos++);
    }
    return out.finish();
}

// The header's check: a CRC of polynomial 0xA097 from 0, top bit first.
uint16_t headerCheck(std::string_view bytes) {
    uint16_t crc = 0;
    for (char c : bytes) {
        crc ^= static_cast<uint16_t>(static_cast<uint8_t>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0xA097 : crc << 1);
    }
    return crc;
}
}  // namespace

std::string advancedTeleDisk(const std::string& normal) {
    if (normal.size() < kHeaderBytes || normal.compare(0, 2, "TD") != 0) return {};
    std::string header = "td" + normal.substr(2, kCheckedBytes - 2);
    const uint16_t check = headerCheck(header);
    header += {static_cast<char>(check & 0xFF), static_cast<char>(check >> 8)};
    return header + compress(normal.substr(kHeaderBytes));
}

}  // namespace zebdex::testing
