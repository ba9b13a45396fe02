-- The demo hotel's accounts, applied on top of the schema of the embedded
-- hotel database (tesvora-hoteldb, tesvora-export --database).
--
-- The difference account is the account of type 7 that is not marked as
-- deleted; the export's footer posts each journal's rounding difference to
-- it. The old one below, marked as deleted, is never used.

INSERT INTO dbo.Accounts (AccountNumber, AccountText, AccountType, Code, ExportAccountNumber,
                          ExportDepartmentNumber, ExportProjectCodeNumber, MarkAsDeleted)
VALUES (3010, 'Room revenue', 1, '100', '3010', NULL, NULL, '0');

INSERT INTO dbo.Accounts (AccountNumber, AccountText, AccountType, Code, ExportAccountNumber,
                          ExportDepartmentNumber, ExportProjectCodeNumber, MarkAsDeleted)
VALUES (3020, 'Restaurant food', 1, '110', '3020', 20, NULL, '0');

INSERT INTO dbo.Accounts (AccountNumber, AccountText, AccountType, Code, ExportAccountNumber,
                          ExportDepartmentNumber, ExportProjectCodeNumber, MarkAsDeleted)
VALUES (3030, 'Minibar, bar and café', 1, '120', '3030', 20, NULL, '0');

INSERT INTO dbo.Accounts (AccountNumber, AccountText, AccountType, Code, ExportAccountNumber,
                          ExportDepartmentNumber, ExportProjectCodeNumber, MarkAsDeleted)
VALUES (1910, 'Cash and cards', 2, '900', '1910', 10, NULL, '0');

INSERT INTO dbo.Accounts (AccountNumber, AccountText, AccountType, Code, ExportAccountNumber,
                          ExportDepartmentNumber, ExportProjectCodeNumber, MarkAsDeleted)
VALUES (7990, 'Rounding differences', 7, '990', '7990', NULL, NULL, '0');

INSERT INTO dbo.Accounts (AccountNumber, AccountText, AccountType, Code, ExportAccountNumber,
                          ExportDepartmentNumber, ExportProjectCodeNumber, MarkAsDeleted)
VALUES (7900, 'Rounding differences (old)', 7, '980', '7900', NULL, NULL, '1');
