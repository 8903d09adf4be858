#pragma once
// The panel's side of Tarnwell's serial link, for Arduino boards (Uno, Nano, Mega 2560):
//
//   #include <TarnwellPanel.h>
//   TarnwellPanel panel(Serial);
//   void setup() { Serial.begin(tarnwell::kBaudRate); }
//   void loop() {
//     TarnwellReading nav = panel.poll(0);   // variable 0 of the variable list
//     if (nav.answered) digitalWrite(13, nav.value != 0);
//   }
//
// Every call returns within a bounded time, also when Tarnwell is not running, drops a command
// or answers late. A poll may go unanswered while Tarnwell renews its subscription: the call
// then reports answered = false and the next poll works again.
//
// Or declare the devices on the board and let the panel run them (TarnwellDevices.h):
//
//   TarnwellPanel panel(Serial);
//   TarnwellButton gear(panel, 3, 1);            // D3 fires event 1 when pressed
//   TarnwellLed gearLed(panel, 6, 1);            // D6 lit while variable 1 is not zero
//   void setup() { Serial.begin(tarnwell::kBaudRate); panel.begin(); }
//   void loop() { panel.update(); }

#include <Arduino.h>

#include "TarnwellDevice.h"
#include "TarnwellProtocol.h"
#include "TarnwellValueWord.h"

// Timeouts in milliseconds. Define them before including this header to change the defaults,
// or change panel.timing at run time.
#ifndef TARNWELL_REPLY_MS
#define TARNWELL_REPLY_MS 100  // a poll's reply; Tarnwell answers within a few ms
#endif
#ifndef TARNWELL_FRAME_MS
#define TARNWELL_FRAME_MS 1000  // each frame of a handshake; Tarnwell may finish other work first
#endif
#ifndef TARNWELL_QUIET_MS
#define TARNWELL_QUIET_MS 30  // after a missing poll reply, the line must be quiet this long
#endif
#ifndef TARNWELL_HANDSHAKE_QUIET_MS
// After a failed handshake: longer than Tarnwell waits for a handshake's next item, so that a
// handshake it is still running has ended before the next command goes out.
#define TARNWELL_HANDSHAKE_QUIET_MS 450
#endif
#ifndef TARNWELL_SETTLE_MAX_MS
#define TARNWELL_SETTLE_MAX_MS 1500  // the longest wait for a quiet line
#endif
#ifndef TARNWELL_POLL_MS
#define TARNWELL_POLL_MS 10  // update(): the time between two polls of the devices' variables
#endif
#ifndef TARNWELL_GAP_MS
// Between two commands that get no answer (events, sounds): Tarnwell drops everything when it
// finds three or more bytes waiting, so they must not pile up.
#define TARNWELL_GAP_MS 10
#endif

struct TarnwellTiming {
    uint16_t replyMs = TARNWELL_REPLY_MS;
    uint16_t frameMs = TARNWELL_FRAME_MS;
    uint16_t quietMs = TARNWELL_QUIET_MS;
    uint16_t handshakeQuietMs = TARNWELL_HANDSHAKE_QUIET_MS;
    uint16_t settleMaxMs = TARNWELL_SETTLE_MAX_MS;
    uint16_t gapMs = TARNWELL_GAP_MS;
};

struct TarnwellReading {
    bool answered;  // a reply for this variable came in time
    uint16_t word;  // the value word as sent
    float value;    // the word read as a number
};

enum class TarnwellResult : uint8_t {
    Done,         // every frame as expected
    NoAck,        // no acknowledgement of the command (Tarnwell not there, or it dropped it)
    NoEcho,       // no echo of the id
    Refused,      // 0, 0 where an acknowledgement was due
    NoFinalAck,   // nothing after the parameter
    BadFrame,     // a frame that belongs to nothing sent
    BadArgument,  // not sent: the id or size is out of range
};

// A short English name of a result, for a serial log.
const char* tarnwellResultName(TarnwellResult r);

class TarnwellPanel {
public:
    explicit TarnwellPanel(Stream& link) : link_(link) {}

    TarnwellTiming timing;

    // Variable at position 0 to 99 of the variable list. The first poll of a variable switches
    // it on in Tarnwell; its value arrives after Tarnwell's next renewal (the word is 0 until
    // then).
    TarnwellReading poll(uint8_t variable);

    // Commands without an answer: event 0 to 99 of the event list, sound 0 to 49.
    bool fireEvent(uint8_t event);
    bool playSound(uint8_t sound);

    // Parameter handshakes: settable variable id (0 to 99) gets value; event id fires with
    // parameter (Tarnwell turns it into BCD for a BCD16 event: 122.8 tunes 122.80 MHz).
    TarnwellResult setVariable(uint8_t id, float value);
    TarnwellResult fireEvent(uint8_t id, float parameter);
    // Any parameter of 1 to 20 bytes, for command kSetVariable or kEventWithParameter.
    TarnwellResult sendParameter(uint8_t command, uint8_t id, const uint8_t* bytes, uint8_t size);

    // Id handshakes: speak phrase 0 to 99 of the phrase list; voice, sound and radio
    // sub-commands (tarnwell::kVoiceVolumeUp, kSoundStop, kRadioNext, ...); radio ids 0 to 99
    // play that station.
    TarnwellResult speak(uint8_t phrase) { return idCommand(tarnwell::kVoice, phrase); }
    TarnwellResult voice(uint8_t subcommand) { return idCommand(tarnwell::kVoice, subcommand); }
    TarnwellResult soundControl(uint8_t subcommand) {
        return idCommand(tarnwell::kSoundControl, subcommand);
    }
    TarnwellResult radio(uint8_t idOrSubcommand) {
        return idCommand(tarnwell::kRadio, idOrSubcommand);
    }
    TarnwellResult idCommand(uint8_t command, uint8_t id);

    // The scheduler. begin() sets the devices' pins up (update() does it if not yet done);
    // update() is all a sketch's loop() needs: it reads the inputs, sends what they want sent,
    // polls the variables the devices show, one every pollIntervalMs, and refreshes outputs.
    // While any call waits for Tarnwell, idle() keeps reading the inputs and moving the motors.
    void begin();
    void update();
    void idle();
    uint16_t pollIntervalMs = TARNWELL_POLL_MS;
    void add(TarnwellDevice* device);  // the devices' constructors do this
    // The last value read of a variable the devices poll (0 until one came).
    bool known(uint8_t variable) const;

    // What went wrong so far, for a serial log or a warning LED.
    uint16_t missedReplies() const { return missed_; }  // polls without a valid reply in time
    uint16_t droppedBytes() const { return dropped_; }  // late or stray bytes thrown away

private:
    void beforeCommand();
    void send(uint8_t b);
    bool receive(uint8_t* out, uint8_t n, uint16_t timeoutMs);
    void settle(uint16_t quietMs);
    TarnwellResult expectFrame(uint8_t first, TarnwellResult missing);
    TarnwellResult opening(uint8_t command, uint8_t id);
    TarnwellResult failed(TarnwellResult r);

    bool perform(const TarnwellAction& a);
    void pollNext();
    void waitUntil(unsigned long startMs, uint16_t ms);

    Stream& link_;
    TarnwellDevice* first_ = nullptr;
    TarnwellDevice* last_ = nullptr;
    TarnwellDevice* nextAction_ = nullptr;  // where the search for an input's action goes on
    uint8_t wanted_[13] = {};               // variables the devices show, one bit each
    uint8_t knownBits_[13] = {};            // ... and which of them have been read
    uint8_t nextPoll_ = 0;
    unsigned long polledAt_ = 0;
    bool begun_ = false;
    bool idling_ = false;
    bool anyWanted_ = false;
    unsigned long unansweredAt_ = 0;  // when the last command without an answer went out
    bool unanswered_ = false;
    uint16_t missed_ = 0;
    uint16_t dropped_ = 0;
};

#include "TarnwellDevices.h"
