#include "TarnwellInputs.h"

#include "TarnwellPanel.h"

// 74HC165: load the inputs (PL low), then shift them out on QH, the first chip's H first.
TarnwellShiftIn::TarnwellShiftIn(TarnwellPanel& panel, uint8_t dataPin, uint8_t clockPin,
                                 uint8_t loadPin, uint8_t chips)
    : TarnwellDevice(panel),
      data_(dataPin),
      clock_(clockPin),
      load_(loadPin),
      chips_(chips > kMaxChips ? kMaxChips : chips) {
    for (uint8_t& b : bits_)
        b = 0xFF;
}

void TarnwellShiftIn::begin() {
    pinMode(data_, INPUT);
    pinMode(clock_, OUTPUT);
    pinMode(load_, OUTPUT);
    digitalWrite(load_, HIGH);
    digitalWrite(clock_, LOW);
    read();
}

void TarnwellShiftIn::read() {
    digitalWrite(load_, LOW);
    delayMicroseconds(2);
    digitalWrite(load_, HIGH);
    for (uint8_t c = 0; c < chips_; ++c) {
        uint8_t v = 0;
        for (int8_t k = 7; k >= 0; --k) {
            if (digitalRead(data_) == HIGH)
                v = static_cast<uint8_t>(v | 1u << k);
            digitalWrite(clock_, HIGH);
            digitalWrite(clock_, LOW);
        }
        bits_[c] = v;
    }
}

void TarnwellShiftIn::scan(uint32_t) {
    const uint16_t now = static_cast<uint16_t>(millis());
    if (now == readAt_)
        return;
    readAt_ = now;
    read();
}

TarnwellButton::TarnwellButton(TarnwellPanel& panel, uint8_t pin, uint8_t pressEvent,
                               uint8_t releaseEvent)
    : TarnwellDevice(panel),
      chain_(nullptr),
      pin_(pin),
      press_(pressEvent),
      release_(releaseEvent) {}

TarnwellButton::TarnwellButton(TarnwellPanel& panel, TarnwellShiftIn& chain, uint8_t bit,
                               uint8_t pressEvent, uint8_t releaseEvent)
    : TarnwellDevice(panel),
      chain_(&chain),
      pin_(bit),
      press_(pressEvent),
      release_(releaseEvent) {}

bool TarnwellButton::readClosed() const {
    return chain_ ? chain_->closed(pin_) : digitalRead(pin_) == LOW;
}

void TarnwellButton::begin() {
    if (!chain_)
        pinMode(pin_, INPUT_PULLUP);
    debounce_.raw = debounce_.state = readClosed();
    debounce_.since = static_cast<uint16_t>(millis());
}

void TarnwellButton::queue(bool closed) {
    if ((closed ? press_ : release_) == kTarnwellNone || count_ >= 8)
        return;
    if (closed)
        edges_ = static_cast<uint8_t>(edges_ | 1u << count_);
    else
        edges_ = static_cast<uint8_t>(edges_ & ~(1u << count_));
    ++count_;
}

void TarnwellButton::scan(uint32_t) {
    if (debounce_.update(readClosed(), static_cast<uint16_t>(millis()), settleMs))
        queue(debounce_.state);
}

bool TarnwellButton::action(TarnwellAction& next) {
    if (count_ == 0)
        return false;
    next.command = TarnwellCommand::Event;
    next.id = (edges_ & 1u) ? press_ : release_;
    next.value = 0;
    return true;
}

void TarnwellButton::sent(bool) {
    // An event gets no answer: it went out, whether Tarnwell took it or not.
    edges_ = static_cast<uint8_t>(edges_ >> 1);
    --count_;
}

void TarnwellToggle::begin() {
    TarnwellButton::begin();
    queue(debounce_.state);
}

TarnwellSelector::TarnwellSelector(TarnwellPanel& panel, const uint8_t* pins, const uint8_t* events,
                                   uint8_t count)
    : TarnwellDevice(panel), pins_(pins), events_(events), count_(count > 8 ? 8 : count) {}

int8_t TarnwellSelector::read() const {
    for (uint8_t k = 0; k < count_; ++k)
        if (digitalRead(pins_[k]) == LOW)
            return static_cast<int8_t>(k);
    return -1;
}

void TarnwellSelector::begin() {
    for (uint8_t k = 0; k < count_; ++k)
        pinMode(pins_[k], INPUT_PULLUP);
    debounce_.raw = debounce_.state = read();
    pending_ = debounce_.state;
}

void TarnwellSelector::scan(uint32_t) {
    if (debounce_.update(read(), static_cast<uint16_t>(millis()), settleMs))
        pending_ = debounce_.state;
}

bool TarnwellSelector::action(TarnwellAction& next) {
    if (pending_ < 0)
        return false;
    next.command = TarnwellCommand::Event;
    next.id = events_[pending_];
    next.value = 0;
    sending_ = pending_;
    return true;
}

void TarnwellSelector::sent(bool) {
    // Turned on while it went out: the new position's event is still to go.
    if (pending_ == sending_)
        pending_ = -1;
}

TarnwellEncoder::TarnwellEncoder(TarnwellPanel& panel, uint8_t pinA, uint8_t pinB, uint8_t cwEvent,
                                 uint8_t ccwEvent, uint8_t stepsPerDetent)
    : TarnwellDevice(panel),
      a_(pinA),
      b_(pinB),
      cw_(cwEvent),
      ccw_(ccwEvent),
      perDetent_(stepsPerDetent) {}

void TarnwellEncoder::begin() {
    pinMode(a_, INPUT_PULLUP);
    pinMode(b_, INPUT_PULLUP);
    decoder_.begin(digitalRead(a_) == HIGH, digitalRead(b_) == HIGH);
}

void TarnwellEncoder::scan(uint32_t) {
    const int8_t d = decoder_.update(digitalRead(a_) == HIGH, digitalRead(b_) == HIGH, perDetent_);
    if (d == 0)
        return;
    const bool fast = fastMs_ != 0 && accel_.fast(d, static_cast<uint16_t>(millis()), fastMs_);
    if (fast && fastCw_ != kTarnwellNone)
        fastPending_ = static_cast<int16_t>(fastPending_ + d);
    else
        pending_ = static_cast<int16_t>(pending_ + d * (fast ? factor_ : 1));
}

bool TarnwellEncoder::action(TarnwellAction& next) {
    next.command = TarnwellCommand::Event;
    next.value = 0;
    if (fastPending_ != 0) {
        sending_ = static_cast<int8_t>(fastPending_ > 0 ? 2 : -2);
        next.id = fastPending_ > 0 ? fastCw_ : fastCcw_;
        return true;
    }
    if (pending_ != 0) {
        sending_ = static_cast<int8_t>(pending_ > 0 ? 1 : -1);
        next.id = pending_ > 0 ? cw_ : ccw_;
        return true;
    }
    return false;
}

void TarnwellEncoder::sent(bool) {
    if (sending_ == 2 || sending_ == -2)
        fastPending_ = static_cast<int16_t>(fastPending_ - sending_ / 2);
    else
        pending_ = static_cast<int16_t>(pending_ - sending_);
    sending_ = 0;
}

TarnwellAnalog::TarnwellAnalog(TarnwellPanel& panel, uint8_t pin, Target target, uint8_t id,
                               float lo, float hi, uint16_t threshold)
    : TarnwellDevice(panel),
      pin_(pin),
      id_(id),
      target_(target),
      lo_(lo),
      hi_(hi),
      threshold_(threshold) {}

void TarnwellAnalog::scan(uint32_t) {
    const uint16_t now = static_cast<uint16_t>(millis());
    if (static_cast<uint16_t>(now - readAt_) < 10)
        return;
    readAt_ = now;
    uint16_t v;
    if (tracker_.update(static_cast<uint16_t>(analogRead(pin_)), threshold_, &v)) {
        reported_ = v;
        dirty_ = true;
    }
}

bool TarnwellAnalog::action(TarnwellAction& next) {
    if (!dirty_)
        return false;
    next.command =
        target_ == SetVariable ? TarnwellCommand::SetVariable : TarnwellCommand::EventWithParameter;
    next.id = id_;
    next.value = tarnwell::mapReading(reported_, lo_, hi_);
    dirty_ = false;  // a newer reading while it goes out marks it again
    return true;
}

void TarnwellAnalog::sent(bool ok) {
    // Refused or lost: the latest value goes again, twice at most (Tarnwell may not be there).
    if (ok)
        retries_ = 0;
    else if (retries_ < 2 && !dirty_) {
        ++retries_;
        dirty_ = true;
    }
}
