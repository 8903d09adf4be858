#pragma once
// Inputs: push buttons and toggle switches (on a pin or a 74HC165 chain), rotary encoders,
// potentiometers. Each sends its events through the panel's scheduler; none is lost while the
// panel waits for a reply.

#include <Arduino.h>

#include "TarnwellDecoders.h"
#include "TarnwellDevice.h"

// A chain of 74HC165 parallel-in shift registers: inputs to GND with pull-ups (10 k to 5 V on
// each input), read every millisecond. Input k of chip c (A = 0 ... H = 7; chip 0 is the one
// whose QH goes to the board) is bit c * 8 + k.
class TarnwellShiftIn : public TarnwellDevice {
public:
    static constexpr uint8_t kMaxChips = 4;
    TarnwellShiftIn(TarnwellPanel& panel, uint8_t dataPin, uint8_t clockPin, uint8_t loadPin,
                    uint8_t chips);
    bool closed(uint8_t bit) const { return !((bits_[bit / 8] >> (bit % 8)) & 1u); }
    void begin() override;
    void scan(uint32_t nowUs) override;

private:
    void read();
    uint8_t data_, clock_, load_, chips_;
    uint8_t bits_[kMaxChips];
    uint16_t readAt_ = 0;
};

// A push button or a toggle switch closing to GND (the pin's pull-up is used), or an input of
// a 74HC165 chain: debounced (settleMs, 20 by default), an event when it closes and, if given,
// another when it opens.
class TarnwellButton : public TarnwellDevice {
public:
    TarnwellButton(TarnwellPanel& panel, uint8_t pin, uint8_t pressEvent,
                   uint8_t releaseEvent = kTarnwellNone);
    TarnwellButton(TarnwellPanel& panel, TarnwellShiftIn& chain, uint8_t bit, uint8_t pressEvent,
                   uint8_t releaseEvent = kTarnwellNone);
    bool closed() const { return debounce_.state; }
    uint8_t settleMs = 20;
    void begin() override;
    void scan(uint32_t nowUs) override;
    bool action(TarnwellAction& next) override;
    void sent(bool ok) override;

protected:
    bool readClosed() const;
    void queue(bool closed);
    TarnwellShiftIn* chain_;
    uint8_t pin_;
    uint8_t press_, release_;
    tarnwell::Debouncer debounce_;
    uint8_t edges_ = 0;  // queued changes, oldest in bit 0: 1 closed, 0 opened
    uint8_t count_ = 0;
};

// A toggle switch with one event per position (…_ON when closed, …_OFF when open). It also
// sends its position once at start, so that the simulator agrees with the switch.
class TarnwellToggle : public TarnwellButton {
public:
    TarnwellToggle(TarnwellPanel& panel, uint8_t pin, uint8_t onEvent, uint8_t offEvent)
        : TarnwellButton(panel, pin, onEvent, offEvent) {}
    TarnwellToggle(TarnwellPanel& panel, TarnwellShiftIn& chain, uint8_t bit, uint8_t onEvent,
                   uint8_t offEvent)
        : TarnwellButton(panel, chain, bit, onEvent, offEvent) {}
    void begin() override;
};

// A rotary selector switch (magnetos OFF-R-L-BOTH, a light dimmer's steps): its common to GND,
// position k on pins[k]; one event per position, events[k], sent when the switch has settled
// there and once at start. Up to 8 positions; the arrays must outlive the selector.
class TarnwellSelector : public TarnwellDevice {
public:
    TarnwellSelector(TarnwellPanel& panel, const uint8_t* pins, const uint8_t* events,
                     uint8_t count);
    int8_t position() const { return debounce_.state; }
    uint8_t settleMs = 20;
    void begin() override;
    void scan(uint32_t nowUs) override;
    bool action(TarnwellAction& next) override;
    void sent(bool ok) override;

private:
    int8_t read() const;
    const uint8_t* pins_;
    const uint8_t* events_;
    uint8_t count_;
    tarnwell::PositionDebouncer debounce_;
    int8_t pending_ = -1;  // the position whose event is to go
    int8_t sending_ = -1;
};

// A rotary encoder on two pins (common to GND, the pins' pull-ups used): one event per detent
// each way. stepsPerDetent is 4 for most encoders (1 or 2 for others). accelerate() makes fast
// turns (a detent within fastMs of the one before) count `factor` detents, or send the second
// pair of events instead (fastCw, fastCcw).
class TarnwellEncoder : public TarnwellDevice {
public:
    TarnwellEncoder(TarnwellPanel& panel, uint8_t pinA, uint8_t pinB, uint8_t cwEvent,
                    uint8_t ccwEvent, uint8_t stepsPerDetent = 4);
    void accelerate(uint16_t fastMs, uint8_t factor) {
        fastMs_ = fastMs;
        factor_ = factor;
    }
    void accelerate(uint16_t fastMs, uint8_t fastCw, uint8_t fastCcw) {
        fastMs_ = fastMs;
        fastCw_ = fastCw;
        fastCcw_ = fastCcw;
    }
    // Detents turned and not yet sent, and readings that skipped a state (too slow a scan).
    int16_t pending() const { return pending_ + fastPending_; }
    uint16_t jumps() const { return decoder_.jumps; }
    void begin() override;
    void scan(uint32_t nowUs) override;
    bool action(TarnwellAction& next) override;
    void sent(bool ok) override;

private:
    uint8_t a_, b_, cw_, ccw_, perDetent_;
    uint8_t fastCw_ = kTarnwellNone, fastCcw_ = kTarnwellNone, factor_ = 1;
    uint16_t fastMs_ = 0;
    tarnwell::QuadratureDecoder decoder_;
    tarnwell::Acceleration accel_;
    int16_t pending_ = 0, fastPending_ = 0;
    int8_t sending_ = 0;  // what the action handed over: +-1 normal, +-2 fast
};

// A potentiometer (a trim wheel, a throttle) on an analog pin: its reading mapped to lo..hi
// goes to a settable variable, or as the parameter of an event, whenever it moved by at least
// `threshold` counts of 1023 (read every 10 ms, smoothed).
class TarnwellAnalog : public TarnwellDevice {
public:
    enum Target : uint8_t { SetVariable, EventWithParameter };
    TarnwellAnalog(TarnwellPanel& panel, uint8_t pin, Target target, uint8_t id, float lo, float hi,
                   uint16_t threshold = 8);
    void scan(uint32_t nowUs) override;
    bool action(TarnwellAction& next) override;
    void sent(bool ok) override;
    uint16_t reading() const { return reported_; }

private:
    uint8_t pin_, id_;
    Target target_;
    float lo_, hi_;
    uint16_t threshold_;
    tarnwell::AnalogTracker tracker_;
    uint16_t reported_ = 0;
    uint16_t readAt_ = 0;
    bool dirty_ = false;
    uint8_t retries_ = 0;
};
