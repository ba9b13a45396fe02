-- The demo hotel's setup: the stored settings that the export preparation
-- reads (table HotelSetup, one value for all hotels), applied after seed.sql.
--
-- SEARCHKEY is the key the settings catalogue gives the member (its name
-- without "hs" unless data/settings/settings.txt names another key). A
-- setting without a row here reads as its catalogue default.

-- Hotel identity (page Central Office, Name & Address).
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('HotelID', '1', 'Hotel number', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('HotelName', 'Hotel Tesvora Demo', 'Hotel name', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('Address', 'Storgatan 1', 'Address', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('ZipCode', '111 22', 'Zip code', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('CityName', 'Stockholm', 'City', '', 2);

-- Economy: Navision (member 4 of the economy systems), the export's decimal
-- separator a point (2; 1 = the regional setting, 3 = a comma).
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('EconomySystem', '4', 'Economy system', 'Navision', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('ExportDecimalSeparator', '2', 'Decimal separator of the export', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('UseBookkeepingPerDepartment', '1', 'Bookkeeping per department', '', 2);

-- VAT rates (stored with a decimal comma, as the setup writes them) and the
-- VAT codes of the accounting system, index 0 for accounts without VAT.
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('VATValue1', '25,00', 'VAT rate 1', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('VATValue2', '12,00', 'VAT rate 2', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('VATValue3', '6,00', 'VAT rate 3', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('VATValueCode0', 'NOVAT', 'VAT code without VAT', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('VATValueCode1', 'S25', 'VAT code 1', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('VATValueCode2', 'S12', 'VAT code 2', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('VATValueCode3', 'S06', 'VAT code 3', '', 2);

-- Export folders, relative to the current folder of the run.
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('ExportPathBookkeepingDay', 'out', 'Bookkeeping export, day', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('ExportPathBookkeepingPeriod', 'out\period', 'Bookkeeping export, period', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('ExportPathDebitorDay', 'out', 'Debtor export, day', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('ExportPathDebitorPeriod', 'out\period', 'Debtor export, period', '', 2);
