-- The demo hotel's users: the night auditor, id number 1, under whom the
-- guide's changes of settings are logged, and a receptionist (2).
INSERT INTO dbo.Personel (UserIDNumber, UserIDCode, FirstName, LastName, PASSWD,
                          PasswordExpireAfter, UserTypeNumber, DateOfPassword)
VALUES (1, 'NIGHT', 'Nora', 'Natt', '', 0, 1, '2014-01-01 00:00:00.000'),
       (2, 'FRONT', 'Frida', 'Front', '', 0, 1, '2014-01-01 00:00:00.000');
