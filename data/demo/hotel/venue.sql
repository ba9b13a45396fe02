-- The demo hotel's contact facts, capacities and currency, its customer row
-- of the hotel type and the neighbouring countries. Runs last (after
-- postings.sql, which adds the hotel's own country, Sverige).
--
-- The demo is a single hotel: its facts are the settings for all hotels.
-- Setting CentralBookingType to 7 (multi-property) makes the hotel row
-- below the source instead: name, address, telephone, company number and
-- country from table Customer, e-mail from its default mail address, the
-- capacities from the values stored for its customer number.

UPDATE dbo.Countries SET CountryCode = 'SE' WHERE CountryNumber = 46;
INSERT INTO dbo.Countries (CountryNumber, CountryGroupNumber, CurrencyActiveOnline, MarkAsDeleted,
                           CountryName, CountryCode, CurrencyCode, ISO_3166_A2)
VALUES (45, 1, 0, 0, 'Danmark', 'DK', 'DKK', 'DK'),
       (47, 1, 0, 0, 'Norge', 'NO', 'NOK', 'NO');

-- Contact facts (page Name & Address); the currency is named by its country.
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('Telephone', '+46 8 123 456 00', 'Telephone', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('EMail', 'reception@tesvora-demo.example', 'E-mail', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('SENo', '556123-4567', 'Company number', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('HotelCurrency', '46', 'Hotel currency', 'SEK', 2);

-- Statistics (page Statistic): journal number and capacities.
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('JournalNo', 'ST-1001', 'Journal number', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('NoOfBeds', '212', 'Beds', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('NoOfConferenceRooms', '6', 'Conference rooms', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('NoOfConferenceSquareMeters', '640', 'Conference square metres', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('NoOfConferenceParticipants', '280', 'Conference participants', '', 2);
INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
VALUES ('NoOfStars', '4', 'Stars', '', 2);

-- The hotel as a customer of the hotel type (7), hotel number 1, the local
-- hotel of this database, with its default mail address (kind 0).
INSERT INTO dbo.Customer (CustomerNumber, CustomerTypeNumber, OnlineBookingAllowed,
                          PaymentAtCheckin, PDFConversion, ProvisionPostOnGuest, HotelNumber,
                          LASTNAME, ADDRESS1, ZipCodeOverwrite, CityOverWrite, PHONENUMBER,
                          COMPANYNUMBER, CountryNumber, LocalHotel)
VALUES (1, 7, 0, 0, 0, 0, 1, 'Hotel Tesvora Demo', 'Storgatan 1', '111 22', 'Stockholm',
        '+46 8 123 456 00', '556123-4567', 46, 1);
INSERT INTO dbo.MailAddresses (CustomerNumber, MailAddress, MailType)
VALUES (1, 'reception@tesvora-demo.example', 0);
