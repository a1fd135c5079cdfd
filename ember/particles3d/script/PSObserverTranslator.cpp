/*
 * Turns the observer objects of a particle script into runtime observers attached to their
 * technique. PSObserverTranslator::translate asks PSObserverManager twice with the same type name,
 * first for the shared translator of that kind and then for a new observer. It stores the observer
 * as the object's context before walking the children, because each translateChildProperty finds
 * the observer it must fill through psParentContext. Properties shared by the kinds are handled in
 * translate itself, and those peculiar to one kind by that kind's translator.
 */
#include "ember/particles3d/script/PSObserverTranslator.h"

#include <type_traits>

#include "ember/particles3d/runtime/PSObserverKinds.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/script/PSScriptReader.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

namespace {

// "less_than", "greater_than" and "equals"; false for any other word.
bool comparison(const std::string& word, PSComparisonOperator* op) {
    // On false *op is left unwritten, so a caller may read it only after a true result.
    if (psIs(word, KW_LESS_THAN))
        *op = CO_LESS_THAN;
    else if (psIs(word, KW_GREATER_THAN))
        *op = CO_GREATER_THAN;
    else if (psIs(word, KW_EQUALS))
        *op = CO_EQUALS;
    else
        return false;
    return true;
}

// A comparison word and a number: the comparison is stored before the number is read.
template <typename Number, typename SetCompare, typename SetThreshold>
bool compareAndThreshold(PSPropertyAbstractNode* prop, SetCompare setCompare, SetThreshold setThreshold) {
    // The front value is the comparison word and the back one the number, as in "greater_than
    // 100". With any other count of values nothing is stored.
    if (prop->values.size() != 2) return false;
    std::string word;
    PSComparisonOperator op;
    // `op` has no value until comparison() succeeds, so setCompare has to stay behind both tests.
    // An unrecognised word leaves the observer's comparison as it was, and the number is still
    // read.
    if (PSScriptTranslator::getString(prop->values.front(), &word) && comparison(word, &op)) setCompare(op);
    Number number;
    bool read;
    // The branch must be chosen at compile time: getUInt and getFloat take pointers to different
    // types, and the discarded call would not compile for the other Number. Any type but unsigned
    // int goes to getFloat.
    if constexpr (std::is_same_v<Number, unsigned int>) {
        read = PSScriptTranslator::getUInt(prop->values.back(), &number);
    } else {
        read = PSScriptTranslator::getFloat(prop->values.back(), &number);
    }
    if (!read) return false;
    setThreshold(number);
    return true;
}

} // namespace

bool PSOnCountObserverTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    // The result is false both for a property with another name and for values that could not be
    // read. The null tests stand first in the condition because prop->name is read in the same
    // expression.
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* observer = psParentContext<PSOnCountObserver>(node);
    if (!prop || !observer || !psIs(prop->name, KW_COUNT_THRESHOLD)) return false;
    return compareAndThreshold<unsigned int>(
        prop, [&](PSComparisonOperator op) { observer->setCompare(op); },
        [&](unsigned int value) { observer->setThreshold(value); });
}

bool PSOnEventFlagObserverTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* observer = psParentContext<PSOnEventFlagObserver>(node);
    if (!prop || !observer || !psIs(prop->name, KW_EVENT_FLAG)) return false;
    // Read as one plain unsigned number, with no comparison word before it; the observer is
    // touched only if the read succeeds.
    unsigned int flag;
    if (!PSScriptReader{this, compiler, prop}.uint(&flag)) return false;
    observer->setEventFlag(flag);
    return true;
}

bool PSOnPositionObserverTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* observer = psParentContext<PSOnPositionObserver>(node);
    if (!prop || !observer) return false;
    // Each axis has its own comparison and threshold, so "greater_than 10" for x and "less_than 0"
    // for y are stored side by side, and an axis that the script leaves out is not touched.
    if (psIs(prop->name, KW_POSITION_X)) {
        return compareAndThreshold<float>(
            prop, [&](PSComparisonOperator op) { observer->setComparePositionX(op); },
            [&](float value) { observer->setPositionXThreshold(value); });
    }
    if (psIs(prop->name, KW_POSITION_Y)) {
        return compareAndThreshold<float>(
            prop, [&](PSComparisonOperator op) { observer->setComparePositionY(op); },
            [&](float value) { observer->setPositionYThreshold(value); });
    }
    if (psIs(prop->name, KW_POSITION_Z)) {
        return compareAndThreshold<float>(
            prop, [&](PSComparisonOperator op) { observer->setComparePositionZ(op); },
            [&](float value) { observer->setPositionZThreshold(value); });
    }
    return false;
}

bool PSOnRandomObserverTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* observer = psParentContext<PSOnRandomObserver>(node);
    // Takes a single real number, unlike the count, time and velocity thresholds, which need a
    // comparison word as well.
    if (!prop || !observer || !psIs(prop->name, KW_RANDOM_THRESHOLD)) return false;
    float value;
    if (!PSScriptReader{this, compiler, prop}.real(&value)) return false;
    observer->setThreshold(value);
    return true;
}

bool PSOnTimeObserverTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* observer = psParentContext<PSOnTimeObserver>(node);
    if (!prop || !observer) return false;
    // Two independent properties: this one stores a comparison and a time, while the boolean below
    // is stored by itself, so they may come in either order.
    if (psIs(prop->name, KW_ON_TIME)) {
        return compareAndThreshold<float>(
            prop, [&](PSComparisonOperator op) { observer->setCompare(op); },
            [&](float value) { observer->setThreshold(value); });
    }
    if (psIs(prop->name, KW_SINCE_START_SYSTEM)) {
        bool flag;
        if (!PSScriptReader{this, compiler, prop}.boolean(&flag)) return false;
        observer->setSinceStartSystem(flag);
        return true;
    }
    return false;
}

bool PSOnVelocityObserverTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* observer = psParentContext<PSOnVelocityObserver>(node);
    // The threshold is one float compared as a whole; there is no setting per axis as there is for
    // position.
    if (!prop || !observer || !psIs(prop->name, KW_VELOCITY_THRESHOLD)) return false;
    return compareAndThreshold<float>(
        prop, [&](PSComparisonOperator op) { observer->setCompare(op); },
        [&](float value) { observer->setThreshold(value); });
}

PSObserverManager* PSObserverManager::getInstance() {
    // Built on the first call and kept until the program ends, so the translator pointers given
    // out by getTranslator stay valid between calls.
    static PSObserverManager instance;
    return &instance;
}

PSScriptTranslator* PSObserverManager::getTranslator(const std::string& type) {
    // Names are matched exactly, including case: "OnClear" is found, "onclear" gives null. The
    // list must hold the same names as createObserver, since translate gives up when either lookup
    // returns null.
    if (type == "OnClear") return &_onClearObserverTranslator;
    if (type == "OnCollision") return &_onCollisionObserverTranslator;
    if (type == "OnCount") return &_onCountObserverTranslator;
    if (type == "OnEmission") return &_onEmissionObserverTranslator;
    if (type == "OnEventFlag") return &_onEventFlagObserverTranslator;
    if (type == "OnExpire") return &_onExpireObserverTranslator;
    if (type == "OnPosition") return &_onPositionObserverTranslator;
    if (type == "OnQuota") return &_onQuotaObserverTranslator;
    if (type == "OnRandom") return &_onRandomObserverTranslator;
    if (type == "OnTime") return &_onTimeObserverTranslator;
    if (type == "OnVelocity") return &_onVelocityObserverTranslator;
    return nullptr;
}

PSObserver* PSObserverManager::createObserver(const std::string& type) {
    // Calls create() anew each time, whereas getTranslator hands out the same object for every
    // observer of a kind. A new kind needs a line in both methods.
    if (type == "OnClear") return PSOnClearObserver::create();
    if (type == "OnCollision") return PSOnCollisionObserver::create();
    if (type == "OnCount") return PSOnCountObserver::create();
    if (type == "OnEmission") return PSOnEmissionObserver::create();
    if (type == "OnEventFlag") return PSOnEventFlagObserver::create();
    if (type == "OnExpire") return PSOnExpireObserver::create();
    if (type == "OnPosition") return PSOnPositionObserver::create();
    if (type == "OnQuota") return PSOnQuotaObserver::create();
    if (type == "OnRandom") return PSOnRandomObserver::create();
    if (type == "OnTime") return PSOnTimeObserver::create();
    if (type == "OnVelocity") return PSOnVelocityObserver::create();
    return nullptr;
}

void PSObserverTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object || object->name.empty()) return;
    const std::string& type = object->name;
    // Looked up before the observer is made, so that an unknown type ends here with nothing
    // created.
    PSScriptTranslator* sub = PSObserverManager::getInstance()->getTranslator(type);
    if (!sub) return;
    _observer = PSObserverManager::getInstance()->createObserver(type);
    if (!_observer) return;
    _observer->setObserverType(type);
    // The technique gets the observer before its name and properties are set, so at that moment
    // addObserver can rely on little more than the type.
    if (PSParticleSystem3D* technique = psParentContext<PSParticleSystem3D>(object)) technique->addObserver(_observer);
    // The name is optional and comes from the first value; further values are not looked at.
    if (!object->values.empty()) {
        std::string name;
        getString(object->values.front(), &name);
        _observer->setName(name);
    }
    // Must precede the walk over the children: the kind's translator reads this context, and
    // without it would find no observer and refuse its properties.
    object->context = _observer;

    // The lambda answers whether the name is one of the shared properties, not whether its value
    // was good. An unreadable value therefore still gives true and leaves the observer's setting
    // unchanged; false marks a name that is not handled here.
    translateComponentChildren(compiler, object, sub, [&](PSPropertyAbstractNode* prop) {
        const PSScriptReader read{this, compiler, prop};
        const std::string& key = prop->name;
        bool flag;
        float real;
        std::string word;
        if (psIs(key, KW_ENABLED)) {
            if (read.boolean(&flag)) _observer->setEnabled(flag);
        } else if (psIs(key, KW_OBSERVE_PARTICLE_TYPE)) {
            if (!read.word(&word)) return true;
            // The position in this table is the number passed to setParticleTypeToObserve: visual
            // is 0, technique 1, emitter 2, affector 3 and system 4. Reordering the entries
            // changes what scripts select, and the loop bound has to match the length. A word
            // outside the table changes nothing.
            static const std::size_t kinds[] = {KW_VISUAL_PARTICLE, KW_TECHNIQUE_PARTICLE, KW_EMITTER_PARTICLE,
                                                KW_AFFECTOR_PARTICLE, KW_SYSTEM_PARTICLE};
            for (int kind = 0; kind < 5; ++kind) {
                if (psIs(word, kinds[kind])) _observer->setParticleTypeToObserve(kind);
            }
        } else if (psIs(key, KW_OBSERVE_INTERVAL)) {
            if (read.real(&real)) _observer->setObserverInterval(real);
        } else if (psIs(key, KW_OBSERVE_UNTIL_EVENT)) {
            if (read.boolean(&flag)) _observer->setObserveUntilEvent(flag);
        } else {
            return false;
        }
        return true;
    });
}

} // namespace ember
