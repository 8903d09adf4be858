#pragma once
// The serial protocol between this program and the panel, as plain numbers: the command bytes
// and their ranges, the voice, sound and radio sub-commands, the frames of both handshakes and
// their timing, and the byte order of a parameter. Every other file names these values from
// here. Only C headers are included, so that panel firmware can compare against (or include)
// this file as it is.

#include <stdint.h>
#include <string.h>

namespace panel::protocol {

// ---- command bytes: the panel starts every exchange with one of these ----

// Poll of variable c: answered at once with a value reply (below), no handshake.
constexpr uint8_t kPollFirst = 0;
constexpr uint8_t kPollLast = 99;
// Fire event c - 100 without a parameter; no reply.
constexpr uint8_t kEventFirst = 100;
constexpr uint8_t kEventLast = 199;
// Play sound c - 200; no reply.
constexpr uint8_t kSoundFirst = 200;
constexpr uint8_t kSoundLast = 249;
// Parameter handshake, then set settable variable id to the parameter.
constexpr uint8_t kSetVariable = 250;
// Parameter handshake, then fire event id with the parameter.
constexpr uint8_t kEventWithParameter = 251;
// Id handshake, then speak phrase id or run a voice sub-command.
constexpr uint8_t kVoice = 252;
// Id handshake, then run a sound sub-command.
constexpr uint8_t kSoundControl = 253;
// Id handshake, then play station id or run a radio sub-command.
constexpr uint8_t kRadio = 254;
// Ignored.
constexpr uint8_t kNothing = 255;

// ---- sub-commands: the id of an id handshake from kControlFirst up names an action ----

constexpr uint8_t kControlFirst = 200;

namespace voice {
constexpr uint8_t kVolumeUp = 200;
constexpr uint8_t kVolumeDown = 201;
constexpr uint8_t kVolume25 = 202;
constexpr uint8_t kVolume50 = 203;
constexpr uint8_t kVolume75 = 204;
constexpr uint8_t kVolume100 = 205;
}  // namespace voice

namespace sound {
constexpr uint8_t kStop = 200;
constexpr uint8_t kVolumeUp = 201;
constexpr uint8_t kVolumeDown = 202;
constexpr uint8_t kVolume25 = 203;
constexpr uint8_t kVolume50 = 204;
constexpr uint8_t kVolume75 = 205;
constexpr uint8_t kVolume100 = 206;
}  // namespace sound

namespace radio {
constexpr uint8_t kStop = 200;
constexpr uint8_t kNext = 201;
constexpr uint8_t kPrevious = 202;
constexpr uint8_t kScanOn = 203;
constexpr uint8_t kScanOff = 204;
constexpr uint8_t kVolumeUp = 205;
constexpr uint8_t kVolumeDown = 206;
constexpr uint8_t kPlayCurrent = 207;
}  // namespace radio

// ---- the value reply to a poll of position i: i, low byte, high byte, 255 - i ----

constexpr int kPollReplySize = 4;
constexpr uint8_t poll_check(uint8_t i) {
    return static_cast<uint8_t>(255 - i);
}

// ---- handshakes: the program sends two-byte frames, the panel single bytes ----
//
// Id handshake (kVoice, kSoundControl, kRadio):
//   program drops pending input, sends (c, 0)   -- the panel waits for it before sending the id
//   panel sends id                              -- no id within kPortTimeoutMs reads as id 0
//   program echoes (id, 0)
// Parameter handshake (kSetVariable, kEventWithParameter):
//   program drops pending input, sends (c, 0); panel sends id
//   program echoes (id, 0), or refuses (0, 0) an id above kMaxParameterId
//   panel sends the size; program sends (c, 0), or refuses a size of 0 or above kMaxParameter
//   program pauses kParameterPauseMs, then waits up to kParameterWaitMs for all size bytes
//   program sends (c, 0) once it has them, or refuses when they did not all come
// An echo of id 0 and a refusal are the same bytes: the panel tells them apart by the id it sent.

constexpr int kFrameSize = 2;
constexpr uint8_t kFrameFiller = 0;  // the second byte of every frame
constexpr uint8_t kRefusal = 0;      // (0, 0)

constexpr int kPortTimeoutMs = 400;  // the program's read and write timeout on the port
// More bytes than this pending when a command is due means the panel and the program are out of
// step: the program drops them and takes the next byte to arrive as the command.
constexpr int kMostPendingInStep = 2;
constexpr int kParameterPauseMs = 10;
constexpr int kParameterWaitMs = 50;
constexpr uint8_t kMaxParameterId = 99;
constexpr uint8_t kMaxParameter = 20;  // bytes

// ---- a parameter: its first four bytes are a float, low byte first ----

// Missing bytes (a block shorter than four, or none at all) read as 0; nothing past size is read.
inline float parameter_float(const uint8_t* bytes, uint8_t size) {
    uint32_t bits = 0;
    const int n = bytes ? (size < 4 ? size : 4) : 0;
    for (int i = 0; i < n; ++i)
        bits |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// The four bytes the panel sends for value.
inline void float_parameter(float value, uint8_t out[4]) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace panel::protocol
