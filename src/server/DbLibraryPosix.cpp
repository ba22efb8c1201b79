// FreeTDS's DB-Library, loaded the first time the program talks to a server.
//
// The library brings a TLS stack and Kerberos with it, seventeen libraries in
// all. Linked to the program, every start would map and initialise them, the
// window's included, long before anyone logs in; and the window's library,
// loaded later with Qt behind them, would have every symbol of Qt looked up in
// each of them first. Here each entry point of sybdb.h the program calls is
// defined once more, passing the call on to the library's own: the first call
// loads the library (by its SONAME, found as the loader would have found it),
// and each entry point looks up its own function once. (On Windows the
// program links the library's DLL as usual.)

#include "errors/DatabaseError.h"

#include <sybdb.h>

#include <dlfcn.h>

#include <string>

namespace quorvane {
namespace {

// A library that cannot be loaded, or lacks an entry point, fails the call
// that needed it, as a failure of its own: the work it was for fails with it.
[[noreturn]] void unavailable(const char* what)
{
    const char* reason = dlerror();
    throw DatabaseError({.kind = ErrorKind::Unavailable,
                         .detail = reason != nullptr ? reason : what,
                         .name = QUORVANE_SYBDB_SONAME,
                         .problem = Problem::ClientLibraryUnavailable});
}

void* library()
{
    // Never closed: connections and the handlers it calls live until the end.
    // A load that failed is tried again by the next call. Lazily, as the
    // loader binds a program's libraries: what the library and the ones it
    // brings call is looked up when first called (the entry points below are
    // looked up, and checked, one by one).
    static void* const handle = [] {
        void* loaded = dlopen(QUORVANE_SYBDB_SONAME, RTLD_LAZY | RTLD_LOCAL);
        if (loaded == nullptr)
            unavailable(QUORVANE_SYBDB_SONAME);
        return loaded;
    }();
    return handle;
}

template <typename Function>
Function* entry(const char* name)
{
    void* function = dlsym(library(), name);
    if (function == nullptr)
        unavailable(name);
    return reinterpret_cast<Function*>(function);
}

} // namespace
} // namespace quorvane

// One definition per entry point, with sybdb.h's own declaration: the
// compiler holds the two to the same signature.
#define QUORVANE_DB_ENTRY(result, name, parameters, arguments)                                                         \
    result name parameters                                                                                             \
    {                                                                                                                  \
        static auto* const real = quorvane::entry<decltype(name)>(#name);                                              \
        return real arguments;                                                                                         \
    }

extern "C" {
QUORVANE_DB_ENTRY(RETCODE, dbinit, (void), ())
QUORVANE_DB_ENTRY(EHANDLEFUNC, dberrhandle, (EHANDLEFUNC handler), (handler))
QUORVANE_DB_ENTRY(MHANDLEFUNC, dbmsghandle, (MHANDLEFUNC handler), (handler))
QUORVANE_DB_ENTRY(LOGINREC*, dblogin, (void), ())
QUORVANE_DB_ENTRY(void, dbloginfree, (LOGINREC * login), (login))
QUORVANE_DB_ENTRY(RETCODE, dbsetlname, (LOGINREC * login, const char* value, int which), (login, value, which))
QUORVANE_DB_ENTRY(RETCODE, dbsetlversion, (LOGINREC * login, BYTE version), (login, version))
QUORVANE_DB_ENTRY(RETCODE, dbsetlogintime, (int seconds), (seconds))
QUORVANE_DB_ENTRY(DBPROCESS*, tdsdbopen, (LOGINREC * login, const char* server, int msdblib), (login, server, msdblib))
QUORVANE_DB_ENTRY(void, dbclose, (DBPROCESS * dbproc), (dbproc))
QUORVANE_DB_ENTRY(DBBOOL, dbdead, (DBPROCESS * dbproc), (dbproc))
QUORVANE_DB_ENTRY(RETCODE, dbsetopt, (DBPROCESS * dbproc, int option, const char* char_param, int int_param),
                  (dbproc, option, char_param, int_param))
QUORVANE_DB_ENTRY(RETCODE, dbclropt, (DBPROCESS * dbproc, int option, const char param[]), (dbproc, option, param))
QUORVANE_DB_ENTRY(void, dbsetinterrupt, (DBPROCESS * dbproc, DB_DBCHKINTR_FUNC chkintr, DB_DBHNDLINTR_FUNC hndlintr),
                  (dbproc, chkintr, hndlintr))
QUORVANE_DB_ENTRY(int, dbiordesc, (DBPROCESS * dbproc), (dbproc))
QUORVANE_DB_ENTRY(RETCODE, dbcmd, (DBPROCESS * dbproc, const char cmdstring[]), (dbproc, cmdstring))
QUORVANE_DB_ENTRY(RETCODE, dbsqlexec, (DBPROCESS * dbproc), (dbproc))
QUORVANE_DB_ENTRY(RETCODE, dbresults, (DBPROCESS * dbproc), (dbproc))
QUORVANE_DB_ENTRY(RETCODE, dbcancel, (DBPROCESS * dbproc), (dbproc))
QUORVANE_DB_ENTRY(STATUS, dbnextrow, (DBPROCESS * dbproc), (dbproc))
QUORVANE_DB_ENTRY(int, dbnumcols, (DBPROCESS * dbproc), (dbproc))
QUORVANE_DB_ENTRY(char*, dbcolname, (DBPROCESS * dbproc, int column), (dbproc, column))
QUORVANE_DB_ENTRY(int, dbcoltype, (DBPROCESS * dbproc, int column), (dbproc, column))
QUORVANE_DB_ENTRY(BYTE*, dbdata, (DBPROCESS * dbproc, int column), (dbproc, column))
QUORVANE_DB_ENTRY(DBINT, dbdatlen, (DBPROCESS * dbproc, int column), (dbproc, column))
QUORVANE_DB_ENTRY(DBINT, dbconvert,
                  (DBPROCESS * dbproc, int srctype, const BYTE* src, DBINT srclen, int desttype, BYTE* dest,
                   DBINT destlen),
                  (dbproc, srctype, src, srclen, desttype, dest, destlen))
QUORVANE_DB_ENTRY(BOOL, dbiscount, (DBPROCESS * dbproc), (dbproc))
}
