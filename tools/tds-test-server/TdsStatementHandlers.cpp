#include "TdsStatementHandlers.h"

#include "TdsAlterDatabaseHandler.h"
#include "TdsBackupHandler.h"
#include "TdsCheckDbHandler.h"
#include "TdsClockHandler.h"
#include "TdsCreateDatabaseHandler.h"
#include "TdsDatabasesViewHandler.h"
#include "TdsDeleteFileHandler.h"
#include "TdsDropDatabaseHandler.h"
#include "TdsFileListHandler.h"
#include "TdsHeaderOnlyHandler.h"
#include "TdsHistoryHandler.h"
#include "TdsKillHandler.h"
#include "TdsLoginHandler.h"
#include "TdsRestoreHandler.h"
#include "TdsRestoreHistoryHandler.h"
#include "TdsRollbackHandler.h"
#include "TdsRowcountHandler.h"
#include "TdsServerPropertyHandler.h"
#include "TdsServerRoleHandler.h"
#include "TdsSetHandler.h"
#include "TdsSpDatabasesHandler.h"
#include "TdsVerifyHandler.h"

namespace quorvane::test {

// The one list of statements. Handlers hold no state, so one set serves
// every connection.
const std::vector<const TdsStatementHandler*>& TdsStatementHandlers::all()
{
    static const TdsSetHandler set;
    static const TdsRollbackHandler rollback;
    static const TdsSpDatabasesHandler spDatabases;
    static const TdsRowcountHandler rowcount;
    static const TdsHistoryHandler history;
    static const TdsDatabasesViewHandler databasesView;
    static const TdsBackupHandler backup;
    static const TdsVerifyHandler verify;
    static const TdsHeaderOnlyHandler headerOnly;
    static const TdsCreateDatabaseHandler createDatabase;
    static const TdsDropDatabaseHandler dropDatabase;
    static const TdsAlterDatabaseHandler alterDatabase;
    static const TdsLoginHandler login;
    static const TdsServerRoleHandler serverRole;
    static const TdsKillHandler kill;
    static const TdsRestoreHandler restore;
    static const TdsFileListHandler fileList;
    static const TdsServerPropertyHandler serverProperty;
    static const TdsCheckDbHandler checkDb;
    static const TdsRestoreHistoryHandler restoreHistory;
    static const TdsDeleteFileHandler deleteFile;
    static const TdsClockHandler clock;
    static const std::vector<const TdsStatementHandler*> handlers = {
        &set,    &rollback,   &spDatabases, &rowcount, &serverProperty, &restoreHistory, &history,      &databasesView,
        &backup, &verify,     &headerOnly,  &fileList, &restore,        &createDatabase, &dropDatabase, &alterDatabase,
        &login,  &serverRole, &kill,        &checkDb,  &deleteFile,     &clock,
    };
    return handlers;
}

} // namespace quorvane::test
