// Connection details of the real ODBC data sources that scripts/odbc-setup.sh
// prepares: a variable of the environment wins over the same name in the
// env file ($TESVORA_ODBC_ENV, else build/odbc-test.env of the source tree).
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "db/driver/DbClient.h"

namespace tesvora::testing {

inline std::string OdbcTestSetting(const std::string& name) {
    if (const char* value = std::getenv(name.c_str()); value && *value)
        return value;
    static const std::map<std::string, std::string> file = [] {
        std::map<std::string, std::string> values;
        std::string path;
        if (const char* env = std::getenv("TESVORA_ODBC_ENV"); env && *env)
            path = env;
        else if (const char* src = std::getenv("TESVORA_SOURCE_DIR"); src && *src)
            path = std::string(src) + "/build/odbc-test.env";
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            const size_t eq = line.find('=');
            if (line.empty() || line[0] == '#' || eq == std::string::npos)
                continue;
            std::string value = line.substr(eq + 1);
            if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
                value = value.substr(1, value.size() - 2);
            values[line.substr(0, eq)] = value;
        }
        return values;
    }();
    const auto it = file.find(name);
    return it == file.end() ? std::string() : it->second;
}

// The parameters of the PostgreSQL test database, or empty parameters when
// scripts/odbc-setup.sh has not prepared one. The statements reach the
// server as they are (SqlDialect=native); PostgresTSqlParams() gives the
// parameters under which the driver translates the framework's T-SQL.
inline TDbParams PostgresTestParams();
inline TDbParams PostgresTSqlParams() {
    const std::string driver = OdbcTestSetting("TESVORA_ODBC_PG_DRIVER");
    const std::string port = OdbcTestSetting("TESVORA_PG_PORT");
    if (driver.empty() || port.empty())
        return {};
    return TDbParams{{u"Driver", u"odbc"},
                     {u"OdbcDriver", FromUtf8(driver)},
                     {u"HostName", FromUtf8(OdbcTestSetting("TESVORA_PG_HOST"))},
                     {u"Port", FromUtf8(port)},
                     {u"Database", FromUtf8(OdbcTestSetting("TESVORA_PG_DATABASE"))},
                     {u"User_Name", FromUtf8(OdbcTestSetting("TESVORA_PG_USER"))},
                     {u"Password", FromUtf8(OdbcTestSetting("TESVORA_PG_PASSWORD"))},
                     {u"LoginTimeout", u"10"},
                     // Booleans as SQL bits, not as the driver's default "1"/"0" texts.
                     {u"Odbc.BoolsAsChar", u"0"}};
}
inline TDbParams PostgresTestParams() {
    TDbParams params = PostgresTSqlParams();
    if (!params.Items().empty())
        params.Set(u"SqlDialect", u"native");
    return params;
}

} // namespace tesvora::testing
