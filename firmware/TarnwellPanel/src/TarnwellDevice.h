#pragma once
// The base of the library's device classes. A device is declared with the panel it belongs to
// and joins the panel's list; panel.update() then drives every device:
//   scan()    reads inputs and moves motors; it runs often, also while the panel waits for a
//             reply, so that no encoder step or key press is lost during a poll or handshake;
//   action()  hands over the next command an input wants sent (sent() says how it went);
//   value()   gets the device's polled variable each time a reply for it comes;
//   refresh() writes displays and outputs, between two commands.

#include <stdint.h>

class TarnwellPanel;

constexpr uint8_t kTarnwellNone = 255;  // no variable, no event

enum class TarnwellCommand : uint8_t { Event, EventWithParameter, SetVariable, Sound };

struct TarnwellAction {
    TarnwellCommand command;
    uint8_t id;
    float value;  // the parameter of EventWithParameter and SetVariable
};

class TarnwellDevice {
public:
    // variable: the position in the variable list the device shows (kTarnwellNone for inputs).
    TarnwellDevice(TarnwellPanel& panel, uint8_t variable = kTarnwellNone);

    virtual void begin() {}
    virtual void scan(uint32_t nowUs) { (void)nowUs; }
    virtual bool action(TarnwellAction& next) {
        (void)next;
        return false;
    }
    virtual void sent(bool ok) { (void)ok; }
    virtual void value(float v) { (void)v; }
    virtual void refresh() {}

    uint8_t variable() const { return variable_; }

protected:
    TarnwellPanel& panel_;

private:
    friend class TarnwellPanel;
    TarnwellDevice* next_ = nullptr;
    uint8_t variable_;
};
