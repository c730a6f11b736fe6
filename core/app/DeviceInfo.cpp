/*
 * Answers the device queries, getUid excepted, by calling the matching function pointer in one
 * process-wide table, with a fixed fallback where the pointer is null. Installing overwrites the
 * whole table, so an entry left null falls back even if the previous table had it.
 */
#include "core/app/DeviceInfo.h"

namespace {

DeviceInfo::HostCalls& hostCalls() {
  static DeviceInfo::HostCalls calls;
  return calls;
}

std::string askText(std::string (*query)()) { return query ? query() : std::string(); }

}  // namespace

void DeviceInfo::installHostCalls(const HostCalls& calls) { hostCalls() = calls; }

std::string DeviceInfo::getName() { return askText(hostCalls().getName); }
std::string DeviceInfo::getModel() { return askText(hostCalls().getModel); }
std::string DeviceInfo::getSystemName() { return askText(hostCalls().getSystemName); }
std::string DeviceInfo::getSystemVersion() { return askText(hostCalls().getSystemVersion); }
std::string DeviceInfo::getLanguage() { return askText(hostCalls().getLanguage); }
bool DeviceInfo::isTablet() { return hostCalls().isTablet ? hostCalls().isTablet() : false; }
int DeviceInfo::getDPI() { return hostCalls().getDPI ? hostCalls().getDPI() : 0; }
std::string DeviceInfo::getUid() { return std::string(); }
