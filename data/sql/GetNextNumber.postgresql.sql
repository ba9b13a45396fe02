-- GetNextNumber for a hotel database on PostgreSQL (reached through ODBC):
-- the same contract as GetNextNumber.sql for SQL Server.
--
-- Installing: run this script once in the hotel database as a role that may
-- create functions in schema dbo, e.g.
--     psql -h HOST -d HOTELDB -v ON_ERROR_STOP=1 -f data/sql/GetNextNumber.postgresql.sql
-- It replaces an earlier version; grant EXECUTE to the hotel system's role
-- when it is not the owner. The ODBC call escape "{call dbo.GetNextNumber(?,
-- ?, ?, ?, ?, ?)}" reaches it with the parameters by position, the output
-- Identity third, as on SQL Server.
--
-- Parameters, errors and the handling of rows that differ only in their
-- ChangeDate: see GetNextNumber.sql.
--
-- Concurrency: every row of the series is locked (FOR UPDATE) before the
-- highest number is read, so two callers of one series are served one
-- after the other and the second sees the first one's number; the lock
-- lasts to the end of the caller's transaction (autocommit: the call).
CREATE SCHEMA IF NOT EXISTS dbo;

CREATE OR REPLACE FUNCTION dbo.GetNextNumber(
    TableName VARCHAR,
    Increase INTEGER,
    OUT "Identity" INTEGER,
    HotelCustomerNumber INTEGER DEFAULT -1,
    LoginPkDepartment INTEGER DEFAULT -1,
    AChangeDate VARCHAR DEFAULT NULL)
AS $$
DECLARE
    series VARCHAR := rtrim(TableName);
    hotel INTEGER := coalesce(HotelCustomerNumber, -1);
    department INTEGER := coalesce(LoginPkDepartment, -1);
    changed TIMESTAMP;
    chosen RECORD;
BEGIN
    IF Increase IS NULL OR Increase < 1 THEN
        RAISE EXCEPTION 'Increase must be 1 or more for number series ''%''', series
            USING ERRCODE = '22023';
    END IF;
    IF AChangeDate IS NULL THEN
        changed := current_date;
    ELSIF AChangeDate ~ '^[0-9]{8}$' THEN
        BEGIN
            changed := to_date(AChangeDate, 'YYYYMMDD');
            IF to_char(changed, 'YYYYMMDD') <> AChangeDate THEN
                RAISE EXCEPTION USING ERRCODE = '22007';
            END IF;
        EXCEPTION WHEN OTHERS THEN
            RAISE EXCEPTION 'AChangeDate ''%'' is not a date as yyyymmdd', AChangeDate
                USING ERRCODE = '22007';
        END;
    ELSE
        RAISE EXCEPTION 'AChangeDate ''%'' is not a date as yyyymmdd', AChangeDate
            USING ERRCODE = '22007';
    END IF;

    -- Lock every row of the series (both the department's and the one for
    -- all departments) before reading the highest number.
    PERFORM 1 FROM dbo.IdentityFields f
    WHERE upper(f.DBTableName) = upper(series) AND f.HotelCustomerNumber = hotel
      AND f.FkDepartment IN (department, -1)
    FOR UPDATE;

    SELECT f.ctid AS row_id, f.IdentityField AS last INTO chosen
    FROM dbo.IdentityFields f
    WHERE upper(f.DBTableName) = upper(series) AND f.HotelCustomerNumber = hotel
      AND f.FkDepartment IN (department, -1)
    ORDER BY CASE WHEN f.FkDepartment = department THEN 0 ELSE 1 END, f.IdentityField DESC
    LIMIT 1;

    IF NOT FOUND THEN
        RAISE EXCEPTION 'Number series ''%'' for hotel customer % does not exist', series, hotel
            USING ERRCODE = 'P0002';
    END IF;
    IF chosen.last::BIGINT + Increase > 2147483647 THEN
        RAISE EXCEPTION 'Number series ''%'' for hotel customer % is exhausted', series, hotel
            USING ERRCODE = '22003';
    END IF;

    "Identity" := chosen.last + Increase;
    UPDATE dbo.IdentityFields SET IdentityField = "Identity", ChangeDate = changed
    WHERE ctid = chosen.row_id;
END;
$$ LANGUAGE plpgsql;
