#pragma once

namespace quorvane {

// How far the order of an index change's writes is kept (see MdxTree for why
// the order matters).
enum class MdxDurability {
    // Each write reaches the disk before the next one starts (fdatasync
    // between them): the order holds across a power cut or a crash of the
    // machine. Costs one wait for the disk per write after the first; a
    // change that splits no block makes one write and waits for nothing.
    PowerLoss,
    // The writes go to the kernel in order and nothing waits for the disk:
    // the order holds when the process dies (the kernel keeps every write it
    // was given), not when the machine does. For a file no reader trusts
    // until it is complete, such as an index rebuilt beside the old one and
    // synced before it takes the old one's place.
    ProcessCrash,
};

} // namespace quorvane
