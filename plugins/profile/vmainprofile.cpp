/*
 * Holds the plug-in's single object behind two atomics. One is a pointer that is installed once by
 * compare-and-swap. The other is a flag that, once exit clean-up has run, stops a new object from
 * being made.
 */
#include "vmainprofile.h"

#include "ivhost.h"
#include "ombrixaccount.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<VMainProfile*> theInstance{nullptr};
std::atomic<bool> instanceDestroyed{false};

} // namespace

VMainProfile* VMainProfile::instance()
{
    if (VMainProfile* existing = theInstance.load(std::memory_order_acquire))
        return existing;
    // The flag is set before destroy deletes the object, so a call during or after clean-up gets
    // null instead of a new object that nothing would delete.
    if (instanceDestroyed.load(std::memory_order_acquire))
        return nullptr;
    VMainProfile* made = new VMainProfile;
    VMainProfile* expected = nullptr;
    // The losing thread deletes its own object and returns the winner's.
    if (!theInstance.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        // Another thread installed its object first: that one is the object.
        delete made;
        return expected;
    }
    // Only the thread that installed the object registers this, so destroy is registered once.
    std::atexit(&VMainProfile::destroy);
    return made;
}

void VMainProfile::destroy()
{
    instanceDestroyed.store(true, std::memory_order_release);
    // The pointer is emptied before the delete, so a caller meanwhile falls through to the flag.
    delete theInstance.exchange(nullptr, std::memory_order_acq_rel);
}

QSharedPointer<OmbrixAccount> VMainProfile::account() const
{
    return m_host ? m_host->getAccount() : QSharedPointer<OmbrixAccount>();
}

void VMainProfile::signalReceived(QString name, QMap<QString, QVariant> parameters)
{
    Q_UNUSED(name)
    Q_UNUSED(parameters)
}
