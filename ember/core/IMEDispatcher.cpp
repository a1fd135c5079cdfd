/*
 * Keeps a list of living input delegates and at most one of them attached to the keyboard.
 * Delegates join in their constructor and leave in their destructor. Typed text, deletion and
 * control keys go to the attached delegate alone, while keyboard show and hide notices go to the
 * whole list. Moving the keyboard needs the consent of the delegates involved, asked through their
 * can... methods before anything changes.
 */
#include "ember/core/IMEDispatcher.h"

#include <algorithm>
#include <list>

namespace ember {

// The pointers are not owned. The attached delegate, when there is one, is also in the list, which
// removeDelegate maintains by clearing both.
struct IMEDispatcher::Impl {
    std::list<IMEDelegate*> delegates;
    IMEDelegate* attached = nullptr;

    std::list<IMEDelegate*>::iterator find(IMEDelegate* delegate) {
        return std::find(delegates.begin(), delegates.end(), delegate);
    }
};

namespace {
// A plain bool, so it can still be read after the dispatcher has been destroyed.
bool g_dispatcherAlive = false;
}

// Only the address is stored here, as the derived part of the delegate is not yet constructed.
IMEDelegate::IMEDelegate() { IMEDispatcher::getInstance()->addDelegate(this); }

IMEDelegate::~IMEDelegate() {
    // A delegate outliving the dispatcher (static destruction order) has nothing to leave.
    if (g_dispatcherAlive) IMEDispatcher::getInstance()->removeDelegate(this);
}

bool IMEDelegate::attachWithIME() { return IMEDispatcher::getInstance()->attachDelegateWithIME(this); }

bool IMEDelegate::detachWithIME() { return IMEDispatcher::getInstance()->detachDelegateWithIME(this); }

const std::string& IMEDelegate::getContentText() {
    // The function returns a reference, so the empty string must outlive the call.
    static const std::string empty;
    return empty;
}

IMEDispatcher::IMEDispatcher() : _impl(std::make_unique<Impl>()) { g_dispatcherAlive = true; }

IMEDispatcher::~IMEDispatcher() { g_dispatcherAlive = false; }

IMEDispatcher* IMEDispatcher::getInstance() {
    static IMEDispatcher instance;
    return &instance;
}

void IMEDispatcher::addDelegate(IMEDelegate* delegate) {
    // Null and duplicates are ignored, so one removal is enough to take a delegate out.
    if (!delegate || _impl->find(delegate) != _impl->delegates.end()) return;
    // Adding at the front makes notifications run newest first.
    _impl->delegates.push_front(delegate);
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate) {
    if (!delegate) return;
    auto it = _impl->find(delegate);
    if (it == _impl->delegates.end()) return;
    // No didDetachWithIME is sent: the call may come from the base destructor, when the derived
    // part is already gone.
    if (_impl->attached == delegate) _impl->attached = nullptr;
    _impl->delegates.erase(it);
}

bool IMEDispatcher::hasDelegate(IMEDelegate* delegate) const {
    return delegate && _impl->find(delegate) != _impl->delegates.end();
}

bool IMEDispatcher::isAnyDelegateAttachedWithIME() const { return _impl->attached != nullptr; }

bool IMEDispatcher::attachDelegateWithIME(IMEDelegate* delegate) {
    // A delegate that is not in the list, null included, can't be attached.
    if (!hasDelegate(delegate)) return false;
    IMEDelegate* old = _impl->attached;
    if (old == delegate) return true;
    if (old) {
        // The old holder is asked first, and a refusal by either one leaves it attached.
        if (!old->canDetachWithIME() || !delegate->canAttachWithIME()) return false;
        // Cleared before the notice, so the old delegate sees that nothing is attached while it
        // runs.
        _impl->attached = nullptr;
        old->didDetachWithIME();
    } else if (!delegate->canAttachWithIME()) {
        return false;
    }
    _impl->attached = delegate;
    delegate->didAttachWithIME();
    return true;
}

bool IMEDispatcher::detachDelegateWithIME(IMEDelegate* delegate) {
    // Only the current holder can let go; for any other delegate this returns false and changes
    // nothing.
    if (!delegate || _impl->attached != delegate) return false;
    if (!delegate->canDetachWithIME()) return false;
    _impl->attached = nullptr;
    delegate->didDetachWithIME();
    return true;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t length) {
    // With nobody attached the text is dropped, not queued.
    if (!text || length == 0 || !_impl->attached) return;
    _impl->attached->insertText(text, length);
}

void IMEDispatcher::dispatchDeleteBackward() {
    if (_impl->attached) _impl->attached->deleteBackward();
}

void IMEDispatcher::dispatchControlKey(int keyCode) {
    if (_impl->attached) _impl->attached->controlKey(keyCode);
}

const std::string& IMEDispatcher::getContentText() {
    // The reference comes from the attached delegate, so how long it stays valid is up to that
    // delegate.
    if (_impl->attached) return _impl->attached->getContentText();
    static const std::string empty;
    return empty;
}

namespace {
// A delegate may leave the list from its own notification: walk a copy, skip the gone.
template <class F>
void notifyAll(std::list<IMEDelegate*>& delegates, F notify) {
    // A delegate added during the walk is not in the copy and misses this notice.
    std::list<IMEDelegate*> snapshot = delegates;
    for (IMEDelegate* delegate : snapshot) {
        // The live list is searched before each call, so a delegate destroyed by an earlier one is
        // not touched.
        if (std::find(delegates.begin(), delegates.end(), delegate) != delegates.end()) notify(delegate);
    }
}
} // namespace

// The notifications are protected members of the delegate; this class is its friend.
void IMEDispatcher::dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info) {
    notifyAll(_impl->delegates, [&info](IMEDelegate* d) { d->keyboardWillShow(info); });
}

void IMEDispatcher::dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info) {
    notifyAll(_impl->delegates, [&info](IMEDelegate* d) { d->keyboardDidShow(info); });
}

void IMEDispatcher::dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info) {
    notifyAll(_impl->delegates, [&info](IMEDelegate* d) { d->keyboardWillHide(info); });
}

void IMEDispatcher::dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info) {
    notifyAll(_impl->delegates, [&info](IMEDelegate* d) { d->keyboardDidHide(info); });
}

} // namespace ember
