#include "TarnwellPanel.h"

#include <string.h>

const char* tarnwellResultName(TarnwellResult r) {
    switch (r) {
        case TarnwellResult::Done:
            return "done";
        case TarnwellResult::NoAck:
            return "no ack";
        case TarnwellResult::NoEcho:
            return "no echo";
        case TarnwellResult::Refused:
            return "refused";
        case TarnwellResult::NoFinalAck:
            return "no final ack";
        case TarnwellResult::BadFrame:
            return "bad frame";
        case TarnwellResult::BadArgument:
            return "bad argument";
    }
    return "?";
}

// Late replies of an earlier command are thrown away first, so that they are not read as the
// answer to this one; after a command without an answer the next waits for the gap.
void TarnwellPanel::beforeCommand() {
    while (link_.available() > 0) {
        link_.read();
        ++dropped_;
    }
    if (unanswered_) {
        waitUntil(unansweredAt_, timing.gapMs);
        unanswered_ = false;
    }
}

void TarnwellPanel::waitUntil(unsigned long startMs, uint16_t ms) {
    while (millis() - startMs < ms)
        idle();
}

void TarnwellPanel::send(uint8_t b) {
    link_.write(b);
}

bool TarnwellPanel::receive(uint8_t* out, uint8_t n, uint16_t timeoutMs) {
    const unsigned long start = millis();
    uint8_t got = 0;
    while (got < n) {
        if (link_.available() > 0) {
            out[got++] = static_cast<uint8_t>(link_.read());
            continue;
        }
        if (millis() - start >= timeoutMs)
            return false;
        idle();
    }
    return true;
}

// Waits until nothing has arrived for quietMs (at most settleMaxMs in all), dropping what comes:
// a reply that came too late, or frames of a handshake that Tarnwell is still running.
void TarnwellPanel::settle(uint16_t quietMs) {
    const unsigned long start = millis();
    unsigned long last = start;
    while (millis() - last < quietMs && millis() - start < timing.settleMaxMs) {
        if (link_.available() > 0) {
            link_.read();
            ++dropped_;
            last = millis();
        }
        idle();
    }
}

TarnwellReading TarnwellPanel::poll(uint8_t variable) {
    TarnwellReading r = {false, 0, 0.0f};
    if (variable > tarnwell::kPollLast)
        return r;
    beforeCommand();
    send(variable);
    uint8_t reply[tarnwell::kReplySize];
    if (!receive(reply, sizeof reply, timing.replyMs) || reply[0] != variable ||
        reply[3] != static_cast<uint8_t>(255 - variable)) {
        ++missed_;
        settle(timing.quietMs);
        return r;
    }
    r.answered = true;
    r.word = static_cast<uint16_t>(reply[1] | reply[2] << 8);
    r.value = tarnwell::decode(r.word);
    return r;
}

bool TarnwellPanel::fireEvent(uint8_t event) {
    if (event > tarnwell::kEventLast - tarnwell::kEventBase)
        return false;
    beforeCommand();
    send(static_cast<uint8_t>(tarnwell::kEventBase + event));
    unanswered_ = true;
    unansweredAt_ = millis();
    return true;
}

bool TarnwellPanel::playSound(uint8_t sound) {
    if (sound > tarnwell::kSoundLast - tarnwell::kSoundBase)
        return false;
    beforeCommand();
    send(static_cast<uint8_t>(tarnwell::kSoundBase + sound));
    unanswered_ = true;
    unansweredAt_ = millis();
    return true;
}

TarnwellResult TarnwellPanel::expectFrame(uint8_t first, TarnwellResult missing) {
    uint8_t f[2];
    if (!receive(f, 2, timing.frameMs))
        return missing;
    if (f[0] == first && f[1] == 0)
        return TarnwellResult::Done;
    return (f[0] == 0 && f[1] == 0) ? TarnwellResult::Refused : TarnwellResult::BadFrame;
}

TarnwellResult TarnwellPanel::failed(TarnwellResult r) {
    settle(timing.handshakeQuietMs);
    return r;
}

// Command, acknowledgement, id, echo. The id goes out only after the acknowledgement: Tarnwell
// throws away whatever arrives before it. An echo of id 0 looks like a refusal, and is one only
// for other ids.
TarnwellResult TarnwellPanel::opening(uint8_t command, uint8_t id) {
    beforeCommand();
    send(command);
    TarnwellResult r = expectFrame(command, TarnwellResult::NoAck);
    if (r != TarnwellResult::Done)
        return r;
    send(id);
    return expectFrame(id, TarnwellResult::NoEcho);
}

TarnwellResult TarnwellPanel::idCommand(uint8_t command, uint8_t id) {
    if (command < tarnwell::kVoice || command > tarnwell::kRadio)
        return TarnwellResult::BadArgument;
    const TarnwellResult r = opening(command, id);
    return r == TarnwellResult::Done ? r : failed(r);
}

TarnwellResult TarnwellPanel::sendParameter(uint8_t command, uint8_t id, const uint8_t* bytes,
                                            uint8_t size) {
    if ((command != tarnwell::kSetVariable && command != tarnwell::kEventWithParameter) ||
        id > tarnwell::kMaxParameterId || size == 0 || size > tarnwell::kMaxParameterSize)
        return TarnwellResult::BadArgument;
    TarnwellResult r = opening(command, id);
    if (r != TarnwellResult::Done)
        return failed(r);
    send(size);
    r = expectFrame(command, TarnwellResult::NoAck);
    if (r != TarnwellResult::Done)
        return failed(r);
    // All bytes at once: Tarnwell wants them pending within 60 ms of its acknowledgement.
    link_.write(bytes, size);
    r = expectFrame(command, TarnwellResult::NoFinalAck);
    return r == TarnwellResult::Done ? r : failed(r);
}

// A float goes least significant byte first, which is the board's own order.
TarnwellResult TarnwellPanel::setVariable(uint8_t id, float value) {
    uint8_t b[4];
    memcpy(b, &value, sizeof b);
    return sendParameter(tarnwell::kSetVariable, id, b, sizeof b);
}

TarnwellResult TarnwellPanel::fireEvent(uint8_t id, float parameter) {
    uint8_t b[4];
    memcpy(b, &parameter, sizeof b);
    return sendParameter(tarnwell::kEventWithParameter, id, b, sizeof b);
}

// The scheduler.

TarnwellDevice::TarnwellDevice(TarnwellPanel& panel, uint8_t variable)
    : panel_(panel), variable_(variable) {
    panel.add(this);
}

void TarnwellPanel::add(TarnwellDevice* device) {
    // In declaration order: a shift register's inputs are read before the buttons on them.
    if (last_)
        last_->next_ = device;
    else
        first_ = device;
    last_ = device;
    const uint8_t v = device->variable_;
    if (v <= tarnwell::kPollLast) {
        wanted_[v / 8] = static_cast<uint8_t>(wanted_[v / 8] | 1u << (v % 8));
        anyWanted_ = true;
    }
}

void TarnwellPanel::begin() {
    if (begun_)
        return;
    begun_ = true;
    for (TarnwellDevice* d = first_; d; d = d->next_)
        d->begin();
}

bool TarnwellPanel::known(uint8_t variable) const {
    return variable <= tarnwell::kPollLast && (knownBits_[variable / 8] >> (variable % 8)) & 1u;
}

void TarnwellPanel::idle() {
    if (idling_ || !begun_)
        return;
    idling_ = true;
    const uint32_t now = micros();
    for (TarnwellDevice* d = first_; d; d = d->next_)
        d->scan(now);
    idling_ = false;
}

bool TarnwellPanel::perform(const TarnwellAction& a) {
    switch (a.command) {
        case TarnwellCommand::Event:
            return fireEvent(a.id);
        case TarnwellCommand::Sound:
            return playSound(a.id);
        case TarnwellCommand::EventWithParameter:
            return fireEvent(a.id, a.value) == TarnwellResult::Done;
        case TarnwellCommand::SetVariable:
            return setVariable(a.id, a.value) == TarnwellResult::Done;
    }
    return false;
}

// The next wanted variable after the last one polled, round the list.
void TarnwellPanel::pollNext() {
    polledAt_ = millis();
    for (uint8_t k = 0; k <= tarnwell::kPollLast; ++k) {
        const uint8_t v = static_cast<uint8_t>((nextPoll_ + k) % (tarnwell::kPollLast + 1));
        if (!((wanted_[v / 8] >> (v % 8)) & 1u))
            continue;
        nextPoll_ = static_cast<uint8_t>((v + 1) % (tarnwell::kPollLast + 1));
        const TarnwellReading r = poll(v);
        if (!r.answered)
            return;
        knownBits_[v / 8] = static_cast<uint8_t>(knownBits_[v / 8] | 1u << (v % 8));
        for (TarnwellDevice* d = first_; d; d = d->next_)
            if (d->variable_ == v)
                d->value(r.value);
        return;
    }
}

// An input's command first, since that is what the builder feels; a poll when one is due (and
// no input's command went, or the last poll is long ago). Then the outputs.
void TarnwellPanel::update() {
    begin();
    idle();
    bool sentOne = false;
    TarnwellDevice* d = nextAction_ ? nextAction_ : first_;
    for (TarnwellDevice* start = d; d;) {
        TarnwellAction a;
        if (d->action(a)) {
            // Two commands without an answer in a row could meet a third byte at Tarnwell when
            // it is slow to read (a busy PC), and it drops all three: a poll between them, and
            // its reply, says that it has read the one before.
            const bool unanswered =
                a.command == TarnwellCommand::Event || a.command == TarnwellCommand::Sound;
            if (unanswered && unanswered_ && anyWanted_)
                pollNext();
            d->sent(perform(a));
            nextAction_ = d->next_;  // the others get their turn before this one again
            sentOne = true;
            break;
        }
        d = d->next_ ? d->next_ : first_;
        if (d == start)
            break;
    }
    // A knob turned on and on still lets a poll through every fourth interval, so that the
    // displays keep up while it turns.
    const unsigned long sincePoll = millis() - polledAt_;
    if (sincePoll >= (sentOne ? 4ul * pollIntervalMs : pollIntervalMs))
        pollNext();
    for (TarnwellDevice* o = first_; o; o = o->next_) {
        o->refresh();
        idle();
    }
}
