#pragma once

#include "ember/scene/Action.h"

namespace ember {

// Moves a progress timer's percentage from its value at the start to a target.
class ProgressTo : public ActionInterval {
public:
    static ProgressTo* create(float duration, float percent);

    bool initWithDuration(float duration, float percent);

    ProgressTo* clone() const override;
    // No reverse: the start value is only known once running.
    ProgressTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    ProgressTo() = default;

    float _to = 0.0f;
    float _from = 0.0f;
};

} // namespace ember
