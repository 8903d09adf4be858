#pragma once
// The bytes and timings of Tarnwell's panel link, as the panel meets them. Tarnwell's own tests
// compare these with the program's values, so a change on either side shows up there.

#include <stdint.h>

namespace tarnwell {

constexpr long kBaudRate = 115200;

// Command bytes. A poll is the variable's position itself; events and sounds add their number
// to a base; 250 to 254 start a handshake; 255 is ignored.
constexpr uint8_t kPollFirst = 0;
constexpr uint8_t kPollLast = 99;
constexpr uint8_t kEventBase = 100;  // 100 + k fires event k (0 to 99) without a parameter
constexpr uint8_t kEventLast = 199;
constexpr uint8_t kSoundBase = 200;  // 200 + k plays sound k (0 to 49)
constexpr uint8_t kSoundLast = 249;
constexpr uint8_t kSetVariable = 250;         // parameter handshake
constexpr uint8_t kEventWithParameter = 251;  // parameter handshake
constexpr uint8_t kVoice = 252;               // id handshake
constexpr uint8_t kSoundControl = 253;        // id handshake
constexpr uint8_t kRadio = 254;               // id handshake
constexpr uint8_t kIgnored = 255;

// A poll reply: position, low byte, high byte, 255 - position.
constexpr uint8_t kReplySize = 4;

// Parameter handshake: ids from 100 on and sizes outside 1 to 20 are refused.
constexpr uint8_t kMaxParameterId = 99;
constexpr uint8_t kMaxParameterSize = 20;

// Voice sub-commands (the id of command 252); any other id below the phrase count speaks it.
constexpr uint8_t kVoiceVolumeUp = 200;
constexpr uint8_t kVoiceVolumeDown = 201;
constexpr uint8_t kVoiceVolume25 = 202;
constexpr uint8_t kVoiceVolume50 = 203;
constexpr uint8_t kVoiceVolume75 = 204;
constexpr uint8_t kVoiceVolume100 = 205;

// Sound sub-commands (the id of command 253).
constexpr uint8_t kSoundStop = 200;
constexpr uint8_t kSoundVolumeUp = 201;
constexpr uint8_t kSoundVolumeDown = 202;
constexpr uint8_t kSoundVolume25 = 203;
constexpr uint8_t kSoundVolume50 = 204;
constexpr uint8_t kSoundVolume75 = 205;
constexpr uint8_t kSoundVolume100 = 206;

// Radio sub-commands (the id of command 254); ids 0 to 99 play that station.
constexpr uint8_t kRadioStop = 200;
constexpr uint8_t kRadioNext = 201;
constexpr uint8_t kRadioPrevious = 202;
constexpr uint8_t kRadioScanOn = 203;
constexpr uint8_t kRadioScanOff = 204;
constexpr uint8_t kRadioVolumeUp = 205;
constexpr uint8_t kRadioVolumeDown = 206;
constexpr uint8_t kRadioPlayCurrent = 207;

// Tarnwell waits this long for each item of a handshake (the id, the size) after its frame.
constexpr uint16_t kProgramItemTimeoutMs = 400;
// After acknowledging the size it pauses, then wants every parameter byte pending within the
// wait; later bytes are refused with 0, 0.
constexpr uint16_t kProgramParameterPauseMs = 10;
constexpr uint16_t kProgramParameterWaitMs = 50;

}  // namespace tarnwell
