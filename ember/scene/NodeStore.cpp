#include "ember/scene/NodeStore.h"

#include <new>

namespace ember {

NodeStore& NodeStore::get() {
    // Never destroyed: nodes kept in statics may go after every other static.
    static NodeStore* store = new NodeStore();
    return *store;
}

NodeStore::Slot NodeStore::acquire() {
    if (_free.empty()) {
        const auto first = static_cast<uint32_t>(_blocks.size()) * kBlockSlots;
        _blocks.emplace_back(new Block());
        _blocks.back()->firstSlot = first;
        // Taken from the back: the block's slots are handed out in order.
        for (uint32_t i = kBlockSlots; i-- > 0;) _free.push_back(first + i);
    }
    const uint32_t id = _free.back();
    _free.pop_back();
    Slot slot{_blocks[id / kBlockSlots].get(), id % kBlockSlots};
    slot.block->nodes[slot.index] = NodeState();
    slot.block->toParent[slot.index] = Mat4::IDENTITY;
    slot.block->modelView[slot.index] = Mat4::IDENTITY;
    return slot;
}

void NodeStore::addSpriteState(Slot slot) {
    if (!slot.block->sprites) slot.block->sprites.reset(new SpriteState[kBlockSlots]);
    slot.block->sprites[slot.index] = SpriteState();
}

void NodeStore::release(Slot slot) {
    if (slot.block) _free.push_back(slot.block->firstSlot + slot.index);
}

} // namespace ember
