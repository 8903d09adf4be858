#pragma once
// Outputs that follow polled variables: LEDs (on a pin or a 74HC595 chain), X27.168 gauge
// steppers and hobby servos.

#include <Arduino.h>

#include "TarnwellDevice.h"
#include "TarnwellMotion.h"

using tarnwell::TarnwellWhen;

// A chain of 74HC595 shift registers for outputs. Output k of chip c (QA = 0 ... QH = 7; chip 0
// is the one whose SER comes from the board) is bit c * 8 + k; set() marks the chain to be
// written at the next refresh.
class TarnwellShiftOut : public TarnwellDevice {
public:
    static constexpr uint8_t kMaxChips = 4;
    TarnwellShiftOut(TarnwellPanel& panel, uint8_t dataPin, uint8_t clockPin, uint8_t latchPin,
                     uint8_t chips);
    void set(uint8_t bit, bool on);
    bool get(uint8_t bit) const { return (bits_[bit / 8] >> (bit % 8)) & 1u; }
    void begin() override;
    void refresh() override;

private:
    void write();
    uint8_t data_, clock_, latch_, chips_;
    uint8_t bits_[kMaxChips] = {};
    bool dirty_ = true;
};

// An LED (with its resistor) or any on/off output, on while the polled variable meets the
// condition: not zero (the default), zero, above a, below a, between a and b, outside them.
class TarnwellLed : public TarnwellDevice {
public:
    TarnwellLed(TarnwellPanel& panel, uint8_t pin, uint8_t variable,
                TarnwellWhen when = TarnwellWhen::NonZero, float a = 0, float b = 0);
    TarnwellLed(TarnwellPanel& panel, TarnwellShiftOut& chain, uint8_t bit, uint8_t variable,
                TarnwellWhen when = TarnwellWhen::NonZero, float a = 0, float b = 0);
    bool lit() const { return lit_; }
    void begin() override;
    void value(float v) override;

private:
    TarnwellShiftOut* chain_;
    uint8_t pin_;
    tarnwell::Condition condition_;
    bool lit_ = false;
};

// An X27.168 (or X25, VID29) gauge stepper driven straight from four pins (pin 1 to 4 of the
// motor, with the usual flyback diodes or none at these currents). At start it turns back
// against its stop, a little more than the whole sweep, to find zero; then the needle follows
// the variable: lo..hi over `steps` steps (945 = 315 degrees), with a smooth start and stop.
class TarnwellStepper : public TarnwellDevice {
public:
    TarnwellStepper(TarnwellPanel& panel, uint8_t pin1, uint8_t pin2, uint8_t pin3, uint8_t pin4,
                    uint8_t variable, float lo, float hi, int16_t steps = 945);
    int16_t position() const { return motion_.position; }
    bool zeroing() const { return zeroing_; }
    tarnwell::StepperMotion& motion() { return motion_; }
    void begin() override;
    void scan(uint32_t nowUs) override;
    void value(float v) override;

private:
    void drive(uint8_t phase);
    uint8_t pins_[4];
    float lo_, hi_;
    int16_t steps_;
    tarnwell::StepperMotion motion_;
    uint8_t phase_ = 1;  // one coil end high: switching on passes through no other phase
    bool zeroing_ = false;
    uint16_t fullSpeed_ = 0;
    int16_t lastTarget_ = 0;
};

// A hobby servo on any pin: a pulse every 20 ms, lo..hi mapped to minUs..maxUs (1000 to 2000 by
// default; many servos take 500 to 2500). Up to 4 servos; they use Timer1 (so pins 9 and 10 of
// an Uno lose analogWrite).
class TarnwellServo : public TarnwellDevice {
public:
    static constexpr uint8_t kMaxServos = 4;
    TarnwellServo(TarnwellPanel& panel, uint8_t pin, uint8_t variable, float lo, float hi,
                  uint16_t minUs = 1000, uint16_t maxUs = 2000);
    uint16_t pulseUs() const { return pulseUs_; }
    void write(uint16_t us);  // also by hand
    void begin() override;
    void value(float v) override;

private:
    uint8_t pin_, slot_;
    float lo_, hi_;
    uint16_t minUs_, maxUs_, pulseUs_;
};
