#pragma once

#include <functional>

namespace quorvane {

class BackupRequest;
class ServerConnection;
class WorkMonitor;

// One backup as every kind of run takes it: the server writes the request's
// target and, when its options ask for a read-back, reads the file back on
// the same connection. `verifying` is called (on the calling thread) between
// the two, for whoever shows which of them runs. Connects first.
//
// A backup that fails throws the server's DatabaseError as it comes, but
// for a differential or log backup that has no full backup to build on (the
// server's 3035 or 4214): that one is of kind NoFullBackup, with the server's
// lines. One that was written but does not read back throws a DatabaseError
// of kind VerificationFailed with the server's lines; one whose read-back
// gave no verdict (the connection broke before the server's answer, or the
// login may not run RESTORE VERIFYONLY: problem VerificationRefused) throws
// one of kind VerificationNotDone. A cancel sends the server an
// attention and waits for its acknowledgement; the connection stays open and
// usable. A backup (or read-back) the server had finished before the
// attention reached it is finished (it returns normally); one the server
// stopped throws a DatabaseError of kind Cancelled.
void runBackup(ServerConnection& connection, const BackupRequest& request, WorkMonitor& monitor,
               const std::function<void()>& verifying = {});

} // namespace quorvane
