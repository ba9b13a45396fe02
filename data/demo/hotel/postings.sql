-- The demo hotel's guests, postings and invoices of 5 November 2014, run
-- after seed.sql (the accounts). tesvora-export run --date 2014-11-05 exports
-- them: one journal line per posting of the day, one debtor line per
-- invoice of the day.
--
-- A posting (Transactions row) is PriceOverwrite x Pieces on its account,
-- VATValue being the VAT it includes; charges are positive, payments
-- negative, so the day's postings add up to zero before rounding. Times are
-- full date-times: the export selects the day from midnight to midnight.
-- The hotel of a posting is its guest's HotelNumber.

INSERT INTO dbo.Countries (CountryNumber, CountryGroupNumber, CurrencyActiveOnline, MarkAsDeleted,
                           CountryName, CurrencyCode, ISO_3166_A2)
VALUES (46, 1, 0, 0, 'Sverige', 'SEK', 'SE');

-- The hotel's own country, whose currency the export objects carry.
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('CountryCode', '46', 'Country', 'Sverige', 2);

INSERT INTO dbo.Customer (CustomerNumber, CustomerTypeNumber, OnlineBookingAllowed,
                          PaymentAtCheckin, PDFConversion, ProvisionPostOnGuest, FIRSTNAME,
                          LASTNAME, ADDRESS1, ADDRESS2, CountryNumber, HotelNumber)
VALUES (501, 1, 0, 0, 0, 0, 'Anna', 'Berg', 'Storgatan 1', '111 22 Stockholm', 46, 1),
       (502, 1, 0, 0, 0, 0, 'Olof', 'Lindqvist', 'Kungsgatan 7', '411 19 Göteborg', 46, 1);

-- The postings of the day: room and restaurant for Anna Berg (bill 120),
-- minibar and breakfast for Olof Lindqvist (bill 121), and their payments.
-- Each amount is posted rounded to hundredths, ties to the even hundredth:
-- Olof Lindqvist's 37.125 and 12.125 become 37.12 and 12.12 while his
-- payment of 49.25 stays, so the journal is a hundredth short, which its
-- footer posts to the rounding-difference account.
INSERT INTO dbo.Transactions (AccountNumber, ChargedWithCard, CurrencyNumber, DateStamp, Debit,
                              FK_DepartmentNumber, FolioNumber, GlobalTransactionNumber,
                              HotelCustomerNumber, InvoiceBillNumber, MovedDeleted,
                              OriginalGlobalTransactionNumber, Payment, Pieces, PriceOverwrite,
                              RealDateTimeforTransaction, ShowOnBillFlag, TextOverwrite,
                              UserIDNumber, VATValue, WareNumber)
VALUES
  (3010, 0, 46, '2014-11-05 08:15:00', 1, 12, 1, 1001, 501, 120, 0, 1001, 0, 1, 1250.00,
    '2014-11-05 08:15:00', 1, 'Double room', 1, 150.00, 1),
  (3020, 0, 46, '2014-11-05 20:40:00', 1, 20, 1, 1002, 501, 120, 0, 1002, 0, 3, 137.375,
    '2014-11-05 20:40:00', 1, 'Dinner', 1, 49.455, 2),
  (3030, 0, 46, '2014-11-05 22:05:00', 1, 20, 2, 1003, 502, 121, 0, 1003, 0, 1, 37.125,
    '2014-11-05 22:05:00', 1, 'Minibar', 1, 4.455, 3),
  (1910, 1, 46, '2014-11-05 23:10:00', 0, 10, 1, 1004, 501, NULL, 0, 1004, 1, 1, -1662.125,
    '2014-11-05 23:10:00', 1, 'Card payment', 1, 0, 4),
  (3020, 0, 46, '2014-11-05 07:45:00', 1, 20, 2, 1005, 502, 121, 0, 1005, 0, 1, 12.125,
    '2014-11-05 07:45:00', 1, 'Breakfast', 1, 1.455, 2),
  (1910, 1, 46, '2014-11-05 23:30:00', 0, 10, 2, 1007, 502, NULL, 0, 1007, 1, 1, -49.25,
    '2014-11-05 23:30:00', 1, 'Card payment', 1, 0, 4),
  -- Not part of the day: a posting moved away (deleted) and one of the day
  -- before.
  (3030, 0, 46, '2014-11-05 22:06:00', 1, 20, 2, 1006, 502, NULL, 1, 1006, 0, 1, 99.00,
    '2014-11-05 22:06:00', 1, 'Minibar (moved)', 1, 11.88, 3),
  (3010, 0, 46, '2014-11-04 23:59:59', 1, 12, 3, 1000, 502, NULL, 0, 1000, 0, 1, 950.00,
    '2014-11-04 23:59:59', 1, 'Single room', 1, 114.00, 1);

-- The invoices of the day.
INSERT INTO dbo.Invoices (BillNumber, FkDepartment, HotelCustomerNumber, InvoiceNumber,
                          DateTimeStamp, SettledStatus)
VALUES (120, 1, 501, 4711, '2014-11-05 23:10:00', 1),
       (121, 1, 502, 4712, '2014-11-05 23:30:00', 1);
