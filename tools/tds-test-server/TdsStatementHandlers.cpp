#include "TdsStatementHandlers.h"

#include "TdsAlterDatabaseHandler.h"
#include "TdsBackupHandler.h"
#include "TdsClockHandler.h"
#include "TdsCreateDatabaseHandler.h"
#include "TdsDatabasesViewHandler.h"
#include "TdsDropDatabaseHandler.h"
#include "TdsHeaderOnlyHandler.h"
#include "TdsHistoryHandler.h"
#include "TdsRollbackHandler.h"
#include "TdsRowcountHandler.h"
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
    static const TdsClockHandler clock;
    static const std::vector<const TdsStatementHandler*> handlers = {
        &set,    &rollback,   &spDatabases,    &rowcount,     &history,       &databasesView, &backup,
        &verify, &headerOnly, &createDatabase, &dropDatabase, &alterDatabase, &clock,
    };
    return handlers;
}

} // namespace quorvane::test
