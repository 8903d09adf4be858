// The firmware's own code on the PC: its reading of the value word against the program's for
// every word, and its protocol constants against the program's.
#include <gtest/gtest.h>

#include <cstring>

#include "TarnwellProtocol.h"
#include "TarnwellValueWord.h"
#include "encoding/ValueWord.h"
#include "panel/Protocol.h"

namespace {

TEST(FirmwareDecode, EveryWordReadsAsTheProgramReadsIt) {
    int differ = 0;
    for (uint32_t w = 0; w <= 0xFFFF; ++w) {
        const float program = Decode(static_cast<uint16_t>(w));
        const float board = tarnwell::decode(static_cast<uint16_t>(w));
        // Bit for bit: the same float, the sign of a negative zero included.
        if (std::memcmp(&program, &board, sizeof program) != 0 && ++differ <= 5)
            ADD_FAILURE() << "word 0x" << std::hex << w << ": program " << program << ", board "
                          << board;
    }
    EXPECT_EQ(differ, 0);
}

TEST(FirmwareProtocol, ConstantsAreTheProgramsOwn) {
    namespace p = panel::protocol;
    struct Row {
        const char* name;
        long program;
        long firmware;
    };
    const Row rows[] = {
        {"first poll", p::kPollFirst, tarnwell::kPollFirst},
        {"last poll", p::kPollLast, tarnwell::kPollLast},
        {"first event", p::kEventFirst, tarnwell::kEventBase},
        {"last event", p::kEventLast, tarnwell::kEventLast},
        {"first sound", p::kSoundFirst, tarnwell::kSoundBase},
        {"last sound", p::kSoundLast, tarnwell::kSoundLast},
        {"set variable", p::kSetVariable, tarnwell::kSetVariable},
        {"event with parameter", p::kEventWithParameter, tarnwell::kEventWithParameter},
        {"voice", p::kVoice, tarnwell::kVoice},
        {"sound control", p::kSoundControl, tarnwell::kSoundControl},
        {"radio", p::kRadio, tarnwell::kRadio},
        {"ignored", p::kNothing, tarnwell::kIgnored},
        {"reply size", p::kPollReplySize, tarnwell::kReplySize},
        {"largest parameter id", p::kMaxParameterId, tarnwell::kMaxParameterId},
        {"largest parameter", p::kMaxParameter, tarnwell::kMaxParameterSize},
        {"item timeout", p::kPortTimeoutMs, tarnwell::kProgramItemTimeoutMs},
        {"parameter pause", p::kParameterPauseMs, tarnwell::kProgramParameterPauseMs},
        {"parameter wait", p::kParameterWaitMs, tarnwell::kProgramParameterWaitMs},
        {"voice volume up", p::voice::kVolumeUp, tarnwell::kVoiceVolumeUp},
        {"voice volume down", p::voice::kVolumeDown, tarnwell::kVoiceVolumeDown},
        {"voice volume 25", p::voice::kVolume25, tarnwell::kVoiceVolume25},
        {"voice volume 50", p::voice::kVolume50, tarnwell::kVoiceVolume50},
        {"voice volume 75", p::voice::kVolume75, tarnwell::kVoiceVolume75},
        {"voice volume 100", p::voice::kVolume100, tarnwell::kVoiceVolume100},
        {"sound stop", p::sound::kStop, tarnwell::kSoundStop},
        {"sound volume up", p::sound::kVolumeUp, tarnwell::kSoundVolumeUp},
        {"sound volume down", p::sound::kVolumeDown, tarnwell::kSoundVolumeDown},
        {"sound volume 25", p::sound::kVolume25, tarnwell::kSoundVolume25},
        {"sound volume 50", p::sound::kVolume50, tarnwell::kSoundVolume50},
        {"sound volume 75", p::sound::kVolume75, tarnwell::kSoundVolume75},
        {"sound volume 100", p::sound::kVolume100, tarnwell::kSoundVolume100},
        {"radio stop", p::radio::kStop, tarnwell::kRadioStop},
        {"radio next", p::radio::kNext, tarnwell::kRadioNext},
        {"radio previous", p::radio::kPrevious, tarnwell::kRadioPrevious},
        {"radio scan on", p::radio::kScanOn, tarnwell::kRadioScanOn},
        {"radio scan off", p::radio::kScanOff, tarnwell::kRadioScanOff},
        {"radio volume up", p::radio::kVolumeUp, tarnwell::kRadioVolumeUp},
        {"radio volume down", p::radio::kVolumeDown, tarnwell::kRadioVolumeDown},
        {"radio current", p::radio::kPlayCurrent, tarnwell::kRadioPlayCurrent},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.program, r.firmware) << r.name;
}

}  // namespace
