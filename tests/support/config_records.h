// ZEBDEX.CFG as the tests expect it on disk, built field by field from the record layout.
#pragma once

#include <string>

namespace zebdex::testing {

inline std::string cfgField(std::string value, size_t width) {
    value.resize(width, ' ');
    return value;
}

inline std::string cfgRecord1(const std::string& date = "", const std::string& time = "",
                              const std::string& catalogFlag = "",
                              const std::string& userFlag = "") {
    return cfgField(date, 12) + cfgField(time, 8) + cfgField(catalogFlag, 1) +
           cfgField(userFlag, 1) + std::string(42, ' ');
}

inline std::string cfgPathRecord(const std::string& path = "") {
    return cfgField(path, 64);
}

struct Record4 {
    std::string archiver{}, unarchiver{}, catalogName{}, sortUtility{}, parm1{}, parm2{}, parm3{},
        parm4{};
};

inline std::string cfgRecord4(const Record4& r) {
    return cfgField(r.archiver, 16) + cfgField(r.unarchiver, 16) + cfgField(r.catalogName, 8) +
           cfgField(r.sortUtility, 8) + cfgField(r.parm1, 4) + cfgField(r.parm2, 4) +
           cfgField(r.parm3, 4) + cfgField(r.parm4, 4);
}

// A whole file: record 1, the BBS list path, the archive path, record 4.
inline std::string cfgFile(const std::string& record1, const std::string& bbs,
                           const std::string& archive, const std::string& record4) {
    return record1 + cfgPathRecord(bbs) + cfgPathRecord(archive) + record4;
}

}  // namespace zebdex::testing
