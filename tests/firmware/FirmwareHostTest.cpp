// The firmware's own code on the PC: its reading of the value word against the program's for
// every word, and its protocol constants against the program's.
#include <gtest/gtest.h>

#include <cstring>

#include "TarnwellProtocol.h"
#include "TarnwellValueWord.h"
#include "encoding/ValueWord.h"
#include "panel/PanelLink.h"
#include "tools/panel/PanelProtocol.h"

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
    EXPECT_EQ(tarnwell::kSetVariable, panelproto::kSetVariable);
    EXPECT_EQ(tarnwell::kEventWithParameter, panelproto::kEventWithParameter);
    EXPECT_EQ(tarnwell::kVoice, panelproto::kVoice);
    EXPECT_EQ(tarnwell::kSoundControl, panelproto::kSoundControl);
    EXPECT_EQ(tarnwell::kRadio, panelproto::kRadio);
    EXPECT_EQ(tarnwell::kMaxParameterId, panel::kMaxParameterId);
    EXPECT_EQ(tarnwell::kMaxParameterSize, panel::kMaxParameter);
    EXPECT_EQ(tarnwell::kProgramParameterPauseMs, panel::kParameterPause.count());
    EXPECT_EQ(tarnwell::kProgramParameterWaitMs, panel::kParameterWait.count());

    // The ranges as the program's reply and handshakes use them.
    EXPECT_EQ(panel::poll_reply(tarnwell::kPollLast, 0).size(), tarnwell::kReplySize);
    EXPECT_EQ(tarnwell::kEventBase, tarnwell::kPollLast + 1);
    EXPECT_EQ(tarnwell::kSoundBase, tarnwell::kEventLast + 1);
    EXPECT_EQ(tarnwell::kSetVariable, tarnwell::kSoundLast + 1);

    struct Row {
        std::optional<uint8_t> program;
        uint8_t firmware;
    };
    const Row subcommands[] = {
        {panelproto::voice_subcommand("up"), tarnwell::kVoiceVolumeUp},
        {panelproto::voice_subcommand("down"), tarnwell::kVoiceVolumeDown},
        {panelproto::voice_subcommand("25"), tarnwell::kVoiceVolume25},
        {panelproto::voice_subcommand("50"), tarnwell::kVoiceVolume50},
        {panelproto::voice_subcommand("75"), tarnwell::kVoiceVolume75},
        {panelproto::voice_subcommand("100"), tarnwell::kVoiceVolume100},
        {panelproto::sound_subcommand("stop"), tarnwell::kSoundStop},
        {panelproto::sound_subcommand("up"), tarnwell::kSoundVolumeUp},
        {panelproto::sound_subcommand("down"), tarnwell::kSoundVolumeDown},
        {panelproto::sound_subcommand("25"), tarnwell::kSoundVolume25},
        {panelproto::sound_subcommand("50"), tarnwell::kSoundVolume50},
        {panelproto::sound_subcommand("75"), tarnwell::kSoundVolume75},
        {panelproto::sound_subcommand("100"), tarnwell::kSoundVolume100},
        {panelproto::radio_subcommand("stop"), tarnwell::kRadioStop},
        {panelproto::radio_subcommand("next"), tarnwell::kRadioNext},
        {panelproto::radio_subcommand("prev"), tarnwell::kRadioPrevious},
        {panelproto::radio_subcommand("scan-on"), tarnwell::kRadioScanOn},
        {panelproto::radio_subcommand("scan-off"), tarnwell::kRadioScanOff},
        {panelproto::radio_subcommand("up"), tarnwell::kRadioVolumeUp},
        {panelproto::radio_subcommand("down"), tarnwell::kRadioVolumeDown},
        {panelproto::radio_subcommand("current"), tarnwell::kRadioPlayCurrent},
    };
    for (const Row& r : subcommands) {
        ASSERT_TRUE(r.program.has_value());
        EXPECT_EQ(*r.program, r.firmware);
    }
}

}  // namespace
