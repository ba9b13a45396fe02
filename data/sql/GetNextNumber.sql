-- GetNextNumber: draws the next number of a number series of the hotel
-- database (table IdentityFields) for SQL Server.
--
-- Installing: run this script once in the hotel database as a user that may
-- create procedures (db_owner or db_ddladmin), e.g.
--     sqlcmd -S SERVER -d HOTELDB -E -b -i data/sql/GetNextNumber.sql
-- It replaces an earlier version of the procedure and grants nothing; give
-- the hotel system's login EXECUTE on dbo.GetNextNumber when it is not the
-- owner. The embedded database carries the same procedure in its driver.
--
-- Parameters (in this order; the statement form of the hotel system passes
-- them by position):
--   @TableName            the series name (DBTableName), trailing blanks ignored
--   @Increase             how far to advance, 1 or more
--   @Identity OUTPUT      the new number: the last one handed out + @Increase
--   @HotelCustomerNumber  the hotel customer of the series, -1 for all hotels
--   @LoginPkDepartment    the department, -1 for all departments; a department
--                         without a series of its own draws from the series
--                         for all departments
--   @AChangeDate          the day of the draw as yyyymmdd (NULL: today),
--                         recorded in ChangeDate
--
-- Rows of one series that differ only in their ChangeDate (two workstations
-- that created a missing series at the same moment) count as one: the new
-- number is the highest of them plus the increase, written into the row that
-- held the highest, so no number is answered twice.
--
-- Errors (RAISERROR, severity 16, nothing changed): a missing series, an
-- increase below 1, a change date that is no yyyymmdd date, a series that
-- would pass 2147483647.
--
-- Concurrency: the series rows are read with UPDLOCK and HOLDLOCK inside the
-- procedure's own transaction, so two callers of one series are served one
-- after the other; a caller's open transaction keeps the lock until it ends.
IF OBJECT_ID(N'dbo.GetNextNumber', N'P') IS NOT NULL
    DROP PROCEDURE dbo.GetNextNumber;
GO

CREATE PROCEDURE dbo.GetNextNumber
    @TableName VARCHAR(30),
    @Increase INT,
    @Identity INT OUTPUT,
    @HotelCustomerNumber INT = -1,
    @LoginPkDepartment INT = -1,
    @AChangeDate VARCHAR(8) = NULL
AS
BEGIN
    SET NOCOUNT ON;
    SET XACT_ABORT ON;

    DECLARE @Series VARCHAR(30) = RTRIM(@TableName);
    DECLARE @Department INT = ISNULL(@LoginPkDepartment, -1);
    DECLARE @Hotel INT = ISNULL(@HotelCustomerNumber, -1);
    DECLARE @Changed DATETIME;
    DECLARE @Last BIGINT;
    DECLARE @RowDate DATETIME;
    DECLARE @RowDepartment SMALLINT;

    SET @Identity = NULL;

    IF @Increase IS NULL OR @Increase < 1
    BEGIN
        RAISERROR(N'Increase must be 1 or more for number series ''%s''', 16, 1, @Series);
        RETURN 1;
    END;

    IF @AChangeDate IS NULL
        SET @Changed = CONVERT(DATE, GETDATE());
    ELSE IF LEN(@AChangeDate) = 8 AND @AChangeDate NOT LIKE '%[^0-9]%'
            AND ISDATE(@AChangeDate) = 1
        SET @Changed = CONVERT(DATETIME, @AChangeDate, 112);
    ELSE
    BEGIN
        RAISERROR(N'AChangeDate ''%s'' is not a date as yyyymmdd', 16, 1, @AChangeDate);
        RETURN 1;
    END;

    BEGIN TRANSACTION;

    -- The department's own series, else the one for all departments; every
    -- row of the series stays locked until the end of the transaction.
    SELECT TOP (1) @Last = IdentityField, @RowDate = ChangeDate, @RowDepartment = FkDepartment
    FROM dbo.IdentityFields WITH (UPDLOCK, HOLDLOCK)
    WHERE DBTableName = @Series AND HotelCustomerNumber = @Hotel
      AND FkDepartment IN (@Department, -1)
    ORDER BY CASE WHEN FkDepartment = @Department THEN 0 ELSE 1 END, IdentityField DESC;

    -- On a refusal nothing has been changed: the procedure's own level is
    -- committed, so a caller's open transaction stays as it was.
    IF @Last IS NULL
    BEGIN
        COMMIT TRANSACTION;
        RAISERROR(N'Number series ''%s'' for hotel customer %d does not exist', 16, 1,
                  @Series, @Hotel);
        RETURN 1;
    END;

    IF @Last + @Increase > 2147483647
    BEGIN
        COMMIT TRANSACTION;
        RAISERROR(N'Number series ''%s'' for hotel customer %d is exhausted', 16, 1,
                  @Series, @Hotel);
        RETURN 1;
    END;

    SET @Identity = CONVERT(INT, @Last + @Increase);

    UPDATE dbo.IdentityFields
    SET IdentityField = @Identity, ChangeDate = @Changed
    WHERE DBTableName = @Series AND HotelCustomerNumber = @Hotel
      AND FkDepartment = @RowDepartment AND ChangeDate = @RowDate;

    COMMIT TRANSACTION;
    RETURN 0;
END;
GO
