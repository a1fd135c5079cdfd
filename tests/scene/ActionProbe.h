/*
 * Lets scene tests compare the order of an action's starts, updates and stops as plain strings.
 * Probes given the same journal interleave their entries in it; they hold it by raw pointer, so it
 * must outlive them. Clones and reversed copies write there too, under a marked name.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ember/scene/Action.h"

namespace scene_test {

// An interval action that writes what is done to it into a shared journal:
// "A start", "A 0.5" (an update with its progress), "A stop".
class ProbeAction : public ember::ActionInterval {
public:
    static ProbeAction* create(const std::string& name, float duration, std::vector<std::string>* journal) {
        auto* probe = new ProbeAction(name, journal);
        probe->initWithDuration(duration);
        probe->autorelease();
        return probe;
    }

    void startWithTarget(ember::Node* target) override {
        ++starts;
        note("start");
        ember::ActionInterval::startWithTarget(target);
    }
    void update(float t) override {
        last = t;
        char text[32];
        // %g drops trailing zeros, so 1.0f is noted as "1".
        std::snprintf(text, sizeof text, "%g", t);
        note(text);
    }
    void stop() override {
        note("stop");
        ember::ActionInterval::stop();
    }
    ProbeAction* clone() const override { return create(_name + "'", _duration, _journal); }
    // Only the name tells it is reversed: "A" becomes "A~", and progress still runs forwards.
    ProbeAction* reverse() const override { return create(_name + "~", _duration, _journal); }

    const std::string& name() const { return _name; }

    int starts = 0;
    float last = -99.0f;

private:
    ProbeAction(const std::string& name, std::vector<std::string>* journal) : _name(name), _journal(journal) {}
    void note(const std::string& what) { _journal->push_back(_name + " " + what); }

    std::string _name;
    std::vector<std::string>* _journal;
};

} // namespace scene_test
