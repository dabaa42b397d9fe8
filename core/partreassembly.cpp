/*
 * Keeps at most one transfer per peer under one lock. A first part replaces it, and each later
 * part must match its record, expected index and last index. Every accepted part goes straight to
 * the transfer's assembler. The transfer ends on its last part, where finish yields the record, or
 * on bytes the assembler rejects.
 */
#include "partreassembly.h"

#include "mtkconfig.h"

#include <QMutexLocker>

namespace {

// The record parser's own limit on a record's length.
const int MaxLastPart = MtkConfig::MaxSerializedSize / PartReassembly::PartSize - 1;

} // namespace

bool PartReassembly::isWellFormed(const Part& part)
{
    // With last 2, parts 0 and 1 must hold exactly 65536 bytes, and part 2 from 1 to 65536.
    return part.index >= 0 && part.last >= 0 && part.index <= part.last && part.last <= MaxLastPart
        && !part.data.isEmpty() && part.data.size() <= PartSize
        && (part.index == part.last || part.data.size() == PartSize);
}

PartReassembly::Result PartReassembly::take(const QString& peer, const Part& part, MtkConfig* record, QString* why)
{
    if (!isWellFormed(part)) {
        forget(peer, part.commandId);
        return Result::Refused;
    }
    QMutexLocker locker(&m_mutex);
    auto it = m_transfers.find(peer);
    if (part.index == 0) {
        // A transfer that starts again does not build on what came before.
        Transfer transfer;
        transfer.commandId = part.commandId;
        transfer.last = part.last;
        transfer.record = std::make_shared<MtkConfigAssembler>();
        it = m_transfers.insert(peer, transfer);
    } else if (it == m_transfers.end() || it->commandId != part.commandId || it->next != part.index
               || it->last != part.last) {
        // Only a stray part of the same record ends its transfer; a part of another record leaves
        // the peer's current one alone.
        if (it != m_transfers.end() && it->commandId == part.commandId)
            m_transfers.erase(it);
        return Result::Refused;
    }
    ++it->next;
    // This copy of the pointer keeps the assembler alive after the erase below removes the
    // transfer that held it.
    const std::shared_ptr<MtkConfigAssembler> assembler = it->record;
    const bool fed = assembler->feed(part.data);
    // Bytes that cannot be a record end the transfer, as its last part does.
    if (!fed || part.index == part.last)
        m_transfers.erase(it);
    if (!fed) {
        if (why)
            *why = assembler->error();
        return Result::Damaged;
    }
    if (part.index != part.last)
        return Result::Taken;
    if (!assembler->finish(record)) {
        if (why)
            *why = assembler->error();
        return Result::Damaged;
    }
    return Result::Complete;
}

void PartReassembly::forget(const QString& peer, const QString& commandId)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_transfers.find(peer);
    if (it != m_transfers.end() && it->commandId == commandId)
        m_transfers.erase(it);
}
