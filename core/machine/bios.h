// What the BIOS tells about the machine: the video mode and the equipment word, and the
// host's facts behind them, which every machine reads from Linux alike.
#pragma once

#include <cstdint>

namespace zebdex {

struct BiosInfo {
    int videoMode = 3;            // 7 = monochrome text
    uint16_t equipment = 0x0020;  // bits 4-5 = 0x30 on a monochrome adapter
    int memoryKb = 640;
    int parallelPorts = 1;
    int serialPorts = 1;
    int gamePorts = 0;
};

// The BIOS facts of this host: its memory (at most 640 KB), its printer, serial and game
// ports, and the video mode and equipment word of a colour or a monochrome adapter.
BiosInfo hostBios(bool monochrome);

}  // namespace zebdex
