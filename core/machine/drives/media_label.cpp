/*
 * Finds the device mounted at a directory by scanning a mountinfo table, reads a file system's
 * label through libblkid, and reshapes a label for DOS. The three public functions share no state,
 * so a caller can chain them: directory to device, device to label, label to DOS label.
 */
#include "core/machine/drives/media_label.h"

#include <blkid.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "core/machine/dosname.h"

namespace zebdex {

namespace {
constexpr size_t kLabelLength = 11;

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// Undoes mountinfo's octal escapes ("\040" for a blank).
std::string unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The bound keeps all three digits inside the field; a backslash without them is copied as
        // it stands.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::optional<std::string> probedValue(const std::string& device, const char* name) {
    blkid_probe probe = blkid_new_probe_from_filename(device.c_str());
    if (!probe) return std::nullopt;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
    std::optional<std::string> value;
    const char* data = nullptr;
    if (blkid_do_safeprobe(probe) == 0 &&
        blkid_probe_lookup_value(probe, name, &data, nullptr) == 0)
        value = data;
    // The value found belongs to the probe, so it is copied into a string before the probe is
    // freed.
    blkid_free_probe(probe);
    return value;
}
}  // namespace

std::optional<std::string> mountedDevice(const std::filesystem::path& dir,
                                         const std::filesystem::path& mountTable) {
    std::ifstream table(mountTable);
    std::optional<std::string> device;
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::vector<std::string> before;
        std::string field;
        while (fields >> field && field != "-") before.push_back(field);
        std::string type, source;
        fields >> type >> source;
        if (before.size() < 5 || source.empty()) continue;
        // The fifth field is the mount point, compared as text: "/mnt/a/" does not match "/mnt/a".
        if (unescape(before[4]) != dir.native()) continue;
        source = unescape(source);
        // A later mount hides an earlier one, so a source that is no path, such as "tmpfs", also
        // clears the device found before.
        device = source[0] == '/' ? std::optional<std::string>(source) : std::nullopt;
    }
    return device;
}

std::optional<std::string> deviceLabel(const std::string& device) {
    if (std::optional<std::string> label = probedValue(device, "LABEL")) return label;
    // A device this user may not read: the label libblkid's cache holds for it.
    char* cached = blkid_get_tag_value(nullptr, "LABEL", device.c_str());
    if (!cached) return std::nullopt;
    std::string label = cached;
    free(cached);
    return label;
}

std::optional<std::string> dosLabelOf(const std::string& label) {
    std::string out;
    for (char c : label) {
        if (out.size() == kLabelLength) break;
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80 && u < 0xC0) continue;  // the rest of a UTF-8 character: one "_" for it
        out += u < 0x80 && isLabelChar(c) ? c : '_';
    }
    out = upperAscii(out);
    // For a label all blanks the search gives npos, and npos + 1 is 0, so everything is erased.
    out.erase(out.find_last_not_of(' ') + 1);
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace zebdex
