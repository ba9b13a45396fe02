#!/usr/bin/env python3
"""The setup browser of `tesvora-settings serve`, driven in headless Chromium.

    settings_browser_test.py --tool TESVORA_SETTINGS --hoteldb TESVORA_HOTELDB
                             --demo data/demo/hotel --work DIR [--screenshot PNG]

Builds a demo hotel database with a second hotel and a user, serves it and
works the page as an administrator would: token, pages, search, edits of a
Boolean, an integer, a float and a hotel's text, a refused value, two people
saving one setting, stored markup, writes without the token and a read-only
server. Exits 77 (skipped) when Chromium or its driver is not installed.
"""

import argparse
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

SKIP = 77
CHROMIUM = shutil.which("chromium")
CHROMEDRIVER = shutil.which("chromedriver")
try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:  # reported below as a skip
    webdriver = None

ARGS = None
USER = 7
HOTEL2 = 2
PER_HOTEL_TEXT = "ReceiptMailFromAddressOverrideByHotel"
MARKUP = "<img src=x onerror=alert(1)>"
SECRET = "hunter2-secret"


def prepare_database(path):
    subprocess.run([ARGS.hoteldb, "--database", path, "--seed", ARGS.demo], check=True,
                   stdout=subprocess.DEVNULL)
    db = sqlite3.connect(path)
    db.executescript(f"""
        INSERT INTO Personel (UserIDNumber, UserIDCode, FirstName, LastName, PASSWD,
                              PasswordExpireAfter, UserTypeNumber, DateOfPassword)
        VALUES ({USER}, 'ANNA', 'Anna', 'Berg', 'x', 0, 1, '2014-01-01 00:00:00.000');
        INSERT INTO Customer (CustomerNumber, CustomerTypeNumber, OnlineBookingAllowed,
                              PaymentAtCheckin, PDFConversion, ProvisionPostOnGuest,
                              HotelNumber, LASTNAME)
        VALUES ({HOTEL2}, 7, 0, 0, 0, 0, 2, 'Hotel Tesvora Annex');
        INSERT INTO HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
        VALUES ('{PER_HOTEL_TEXT}', 'desk@tesvora-demo.example', 'Receipt sender', '', 2);
        INSERT INTO HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
        VALUES ('MAPIPassword', '{SECRET}', 'Mail password', '', 2);
        INSERT INTO HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup)
        VALUES ('InternetHomePage', '{MARKUP}', 'Web site {MARKUP}', '', 2);
    """)
    db.commit()
    db.close()


class Server:
    """One `tesvora-settings serve` process; its address from its first line."""

    def __init__(self, database, *extra):
        self.process = subprocess.Popen(
            [ARGS.tool, "serve", "--database", database, "--port", "0", *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if " at " not in line:
            self.process.kill()
            raise RuntimeError("no address: " + line + self.process.stderr.read())
        self.url = line.split(" at ", 1)[1].split()[0]
        self.base = self.url.split("/?token=")[0]
        self.token = self.url.split("token=")[1]

    def request(self, path, body=None, headers=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, headers=headers or {},
                                     method="POST" if body is not None else "GET")
        if body is not None:
            req.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(req, timeout=10) as response:
                return response.status, response.read().decode()
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode()

    def stop(self):
        """SIGTERM; the exit code and the rest of standard output."""
        self.process.send_signal(signal.SIGTERM)
        try:
            out, _ = self.process.communicate(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise
        return self.process.returncode, out


def new_driver(width=1280, height=800):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", "--disable-dev-shm-usage",
                f"--user-data-dir={tempfile.mkdtemp(prefix='chromium-', dir=ARGS.work)}",
                f"--window-size={width},{height}"):
        options.add_argument(arg)
    return webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)


def query(database, sql, *params):
    db = sqlite3.connect(database)
    try:
        return db.execute(sql, params).fetchall()
    finally:
        db.close()


class SettingsBrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.database = os.path.join(ARGS.work, "hotel.db")
        if os.path.exists(cls.database):
            os.remove(cls.database)
        prepare_database(cls.database)
        cls.server = Server(cls.database, "--user", str(USER))
        cls.driver = new_driver()
        cls.wait = WebDriverWait(cls.driver, 15)
        cls.driver.get(cls.server.url)
        cls.wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        if cls.server.process.poll() is None:
            cls.server.stop()

    # --- helpers ---------------------------------------------------------------

    def by_id(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def table_keys(self):
        # One round trip for the whole table (the search lists 1,500 rows).
        return self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#settings-table tbody tr'),"
            " (tr) => tr.dataset.key)")

    def table_column(self, number):
        return self.driver.execute_script(
            "return Array.from(document.querySelectorAll("
            f"'#settings-table tbody td:nth-child({number})'), (td) => td.textContent)")

    def pick_page(self, caption):
        heading = "Page " + caption
        Select(self.by_id("page-list")).select_by_visible_text(caption)
        self.wait.until(lambda d: d.find_element(By.ID, "table-heading").text == heading)

    def search(self, text, key=True, label=True, value=True):
        box = self.by_id("search-input")
        box.clear()
        box.send_keys(text)
        for element_id, wanted in (("search-key", key), ("search-label", label),
                                   ("search-value", value)):
            if self.by_id(element_id).is_selected() != wanted:
                self.by_id(element_id).click()
        self.driver.execute_script("window.tesvoraLastSearchMs = undefined")
        self.by_id("search-button").click()
        self.wait.until(lambda d: d.execute_script("return window.tesvoraLastSearchMs"))
        return self.table_keys()

    def choose(self, key, hotel=0):
        """Shows the setting (found by search) with the editor for `hotel`."""
        self.search(key, label=False, value=False)
        row = self.driver.find_element(By.CSS_SELECTOR, f'#settings-table tr[data-key="{key}"]')
        row.click()
        self.wait.until(lambda d: d.find_element(By.ID, "details-heading").text == key)
        if hotel:
            Select(self.by_id("hotel-select")).select_by_value(str(hotel))
            self.wait.until(lambda d: d.execute_script(
                "return window.tesvoraDetailsHotel") == hotel)

    def save_and_wait(self):
        self.driver.execute_script("window.tesvoraSaveStatus = undefined")
        self.by_id("save-button").click()
        self.wait.until(lambda d: d.execute_script("return window.tesvoraSaveStatus"))
        return self.driver.execute_script("return window.tesvoraSaveStatus")

    def set_text(self, text):
        field = self.by_id("value-input")
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(Keys.DELETE)
        field.send_keys(text)

    def log_rows(self):
        return [[td.text for td in tr.find_elements(By.TAG_NAME, "td")] for tr in
                self.driver.find_elements(By.CSS_SELECTOR, "#change-log tbody tr")]

    def stored(self, key):
        return query(self.database, "SELECT KeyValue FROM HotelSetup WHERE SEARCHKEY=?", key)

    def logged(self, key, customer):
        return query(self.database,
                     "SELECT L.OldKeyValue, T.Text, T.UserIdNumber FROM HotelSetupLog L "
                     "JOIN HotelSetup S ON S.HotelSetUpNumber = L.HotelSetupNumber "
                     "JOIN LogTesvora T ON T.LogNumber = L.LogNumber "
                     "WHERE S.SEARCHKEY = ? AND L.CustomerNumber = ?", key, customer)

    # --- the cases ---------------------------------------------------------------

    def test_token_opens_the_page_and_nothing_opens_without_it(self):
        cookies = self.driver.get_cookies()
        self.assertEqual(len(cookies), 1)
        self.assertTrue(cookies[0]["httpOnly"])
        self.assertEqual(cookies[0]["sameSite"], "Strict")
        self.assertNotIn("token=", self.driver.current_url, "the token leaves the address bar")
        stranger = new_driver()
        try:
            for path in ("/", "/browser.js", "/api/start", "/?token=" + "0" * 64):
                stranger.get(self.server.base + path)
                self.assertIn("Forbidden", stranger.find_element(By.TAG_NAME, "body").text, path)
        finally:
            stranger.quit()
        for path in ("/api/start", "/api/search?text=Hotel&key=1"):
            self.assertEqual(self.server.request(path)[0], 403, path)

    def test_pick_a_page_and_sort_it(self):
        self.pick_page("Economy")
        keys = self.table_keys()
        self.assertIn("ExportDecimalSeparator", keys)
        self.assertIn("VATValue1", keys)
        self.assertEqual(set(self.table_column(5)), {"Economy"})
        heading = self.driver.find_element(By.CSS_SELECTOR, 'th[data-column="key"] button')
        heading.click()
        ascending = self.table_keys()
        self.assertEqual(ascending, sorted(keys, key=str.lower))
        heading.click()
        self.assertEqual(self.table_keys(), list(reversed(ascending)))

    def test_search_a_label_fragment(self):
        keys = self.search("decimal")
        self.assertIn("ExportDecimalSeparator", keys)  # its label holds "Decimal"
        # Catalogue settings without a stored row, found by their key.
        for key in ("UseDecimalsInArrangement", "NumberOfDecimalsInPrices"):
            self.assertIn(key, keys)
            row = self.driver.find_element(By.CSS_SELECTOR, f'tr[data-key="{key}"]')
            self.assertEqual(row.get_attribute("class"), "unstored")
        self.assertEqual(self.search("decimal", key=False, value=False),
                         ["ExportDecimalSeparator"])
        self.assertEqual(self.search("Stockholm", key=False, label=False), [], "value only")
        self.assertEqual(self.search("city", key=False, value=False), ["CityName"])

    def test_changes_are_stored_and_logged_once(self):
        cases = [  # key, hotel, what to do with the editor, stored afterwards
            ("UseBookkeepingPerDepartment", 0, lambda: self.by_id("value-input").click(), "0"),
            ("NoOfBeds", 0, lambda: self.set_text("230"), "230"),
            ("VATValue2", 0, lambda: self.set_text("12.5"), "12{}5"),
            (PER_HOTEL_TEXT, HOTEL2, lambda: self.set_text("annex@example.org"),
             "annex@example.org"),
        ]
        for key, hotel, edit, expected in cases:
            with self.subTest(key=key):
                before = self.stored(key)
                self.choose(key, hotel)
                self.assertEqual(self.by_id("value-input").get_attribute("type"),
                                 {"UseBookkeepingPerDepartment": "checkbox", "NoOfBeds": "number",
                                  "VATValue2": "text", PER_HOTEL_TEXT: "text"}[key])
                edit()
                self.assertEqual(self.save_and_wait(), 200, self.by_id("message").text)
                if hotel:
                    self.assertEqual(self.stored(key), before, "the value for all hotels stays")
                    values = query(self.database,
                                   "SELECT V.KeyValue FROM HotelSetupValue V JOIN "
                                   "HotelSetupValueXTab X ON X.FK_ValueNumber = V.PK_ValueNumber "
                                   "JOIN HotelSetup S ON S.HotelSetUpNumber = X.HotelSetupNumber "
                                   "WHERE S.SEARCHKEY = ? AND X.CustomerNumber = ?", key, hotel)
                    self.assertEqual(values, [(expected,)])
                    self.assertEqual(self.by_id("hotel-values").text.splitlines()[1:],
                                     ["Hotel Tesvora Annex " + expected])
                else:
                    stored = self.stored(key)[0][0]
                    self.assertIn(stored, {expected.format("."), expected.format(",")})
                log = self.logged(key, hotel if hotel else -1)
                self.assertEqual(len(log), 1, log)
                self.assertEqual(log[0][2], USER)
                self.assertEqual(log[0][0], "N/A" if hotel else before[0][0], "the old value")
                shown = self.log_rows()
                self.assertEqual(len(shown), 1, "the change log shows the change at once")
                self.assertIn(f'"{key}" changed value from', shown[0][2])
                self.assertEqual(shown[0][1], "ANNA")
                self.assertEqual(shown[0][3], "Hotel Tesvora Annex" if hotel else "")

    def test_refused_value_keeps_the_stored_one(self):
        for key, bad in (("NoOfConferenceRooms", "99999999999"), ("NoOfStars", "-")):
            with self.subTest(key=key):
                before = self.stored(key)
                self.choose(key)
                self.set_text(bad)
                self.by_id("value-input").send_keys(Keys.ENTER)  # Enter saves too
                self.wait.until(lambda d: d.find_element(By.ID, "value-error").text)
                self.assertIn("whole number", self.by_id("value-error").text)
                self.assertEqual(self.stored(key), before)
                self.assertEqual(self.logged(key, -1), [])

    def test_second_save_from_an_older_value_is_refused(self):
        key = "HotelName"
        self.choose(key)
        # Someone else saves meanwhile, from the value both started from.
        status, _ = self.server.request(
            "/api/save", {"key": key, "hotel": 0, "value": "Hotel Other", "base":
                          "Hotel Tesvora Demo"}, {"X-Tesvora-Token": self.server.token})
        self.assertEqual(status, 200)
        self.set_text("Hotel Mine")
        self.assertEqual(self.save_and_wait(), 409)
        self.assertIn("Hotel Other", self.by_id("value-error").text)
        self.assertEqual(self.stored(key), [("Hotel Other",)])
        self.assertEqual(len(self.logged(key, -1)), 1)
        # Having seen the current value, a second save replaces it.
        self.assertEqual(self.save_and_wait(), 200)
        self.assertEqual(self.stored(key), [("Hotel Mine",)])

    def test_stored_markup_is_shown_as_text(self):
        keys = self.search("onerror", key=False)
        self.assertEqual(keys, ["InternetHomePage"])
        cells = [td.text for td in self.driver.find_elements(
            By.CSS_SELECTOR, '#settings-table tr[data-key="InternetHomePage"] td')]
        self.assertEqual(cells[1:3], ["Web site " + MARKUP, MARKUP])
        self.driver.find_element(By.CSS_SELECTOR, 'tr[data-key="InternetHomePage"]').click()
        self.wait.until(lambda d: d.find_element(By.ID, "details-heading").text == "InternetHomePage")
        self.assertEqual(self.by_id("value-input").get_attribute("value"), MARKUP)
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "img"), [])
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text

    def test_secret_values_never_reach_the_page(self):
        key = "MAPIPassword"
        self.choose(key)
        self.assertEqual(self.table_column(3), ["********"])
        self.assertEqual(self.by_id("value-input").get_attribute("type"), "password")
        self.assertEqual(self.by_id("value-input").get_attribute("value"), "")
        self.assertNotIn(SECRET, self.driver.page_source)
        status, answer = self.server.request("/api/setting?key=" + key, None,
                                             {"X-Tesvora-Token": self.server.token})
        self.assertEqual(status, 200)
        self.assertNotIn(SECRET, answer)
        # Saving the mask back would store it as the password.
        status, _ = self.server.request(
            "/api/save", {"key": key, "hotel": 0, "value": "********", "base": "********"},
            {"X-Tesvora-Token": self.server.token})
        self.assertEqual(status, 422)
        self.assertEqual(self.stored(key), [(SECRET,)])

    def test_writes_need_the_token_in_a_header(self):
        key = "ZipCode"
        before = self.stored(key)
        body = {"key": key, "hotel": 0, "value": "999 99", "base": before[0][0]}
        cookie = {"Cookie": f"tesvora_session_{self.server.base.rsplit(':', 1)[1]}="
                            f"{self.server.token}"}
        for headers in ({}, cookie, {"X-Tesvora-Token": "0" * 64}):
            self.assertEqual(self.server.request("/api/save", body, headers)[0], 403, headers)
        self.assertEqual(self.stored(key), before)
        # A GET does not write.
        self.assertEqual(self.server.request("/api/save", None, {"X-Tesvora-Token":
                                                                 self.server.token})[0], 404)
        self.assertEqual(self.stored(key), before)

    def test_read_only_server_refuses_writes(self):
        server = Server(self.database, "--read-only")
        driver = new_driver()
        try:
            body = {"key": "ZipCode", "hotel": 0, "value": "1", "base": "111 22"}
            status, answer = server.request("/api/save", body, {"X-Tesvora-Token": server.token})
            self.assertEqual(status, 403)
            self.assertIn("read-only", json.loads(answer)["error"])
            self.assertEqual(self.stored("ZipCode"), [("111 22",)])
            driver.get(server.url)
            WebDriverWait(driver, 15).until(
                lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
            self.assertIn("Read-only", driver.find_element(By.ID, "session").text)
        finally:
            driver.quit()
            code, out = server.stop()
        self.assertEqual(code, 0)
        self.assertIn("Stopped.", out)

    def test_keyboard_labels_and_narrow_window(self):
        for element_id in ("page-list", "search-input", "search-key", "search-label",
                           "search-value", "hotel-select"):
            self.assertTrue(self.driver.execute_script(
                f"return document.getElementById('{element_id}').labels.length > 0"), element_id)
        self.pick_page("Statistic")
        keys = self.table_keys()
        first = self.driver.find_element(By.CSS_SELECTOR, "#settings-table tbody tr")
        self.driver.execute_script("arguments[0].focus()", first)
        ActionChains(self.driver).send_keys(Keys.ARROW_DOWN).send_keys(Keys.ENTER).perform()
        self.wait.until(lambda d: d.find_element(By.ID, "details-heading").text == keys[1])
        self.assertTrue(self.driver.execute_script(
            "return document.getElementById('value-input').labels.length > 0"))
        self.driver.set_window_size(480, 800)
        try:
            width = self.driver.execute_script(
                "return [document.documentElement.scrollWidth, window.innerWidth]")
            self.assertLessEqual(width[0], width[1], "no sideways scrolling")
            for element_id in ("page-list", "search-input", "settings-table", "value-editor"):
                self.assertTrue(self.by_id(element_id).is_displayed(), element_id)
        finally:
            self.driver.set_window_size(1280, 800)

    def test_zz_search_time_and_screenshot(self):
        times, server = [], []
        for _ in range(5):
            rows = len(self.search(""))
            times.append(self.driver.execute_script("return window.tesvoraLastSearchMs"))
            server.append(self.driver.execute_script("return window.tesvoraLastSearchServerMs"))
        self.assertGreater(rows, 1400, "every setting of the catalogue")
        times.sort()
        server.sort()
        print(f"\nsearch over all {rows} settings: median {times[2]:.0f} ms in the browser "
              f"(fastest {times[0]:.0f}, slowest {times[-1]:.0f}), of it {server[2]:.0f} ms "
              f"in the server", flush=True)
        if ARGS.screenshot:
            # The page as a fresh visitor sees it, at 1280 x 800.
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})
            self.driver.refresh()
            self.wait.until(
                lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
            self.pick_page("Economy")
            self.driver.find_element(By.CSS_SELECTOR, 'tr[data-key="VATValue2"]').click()
            self.wait.until(lambda d: d.find_element(By.ID, "details-heading").text == "VATValue2")
            self.driver.save_screenshot(ARGS.screenshot)
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_zzz_stops_on_sigterm(self):
        code, out = self.server.stop()
        self.assertEqual(code, 0)
        self.assertIn("Stopped.", out)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--hoteldb", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--screenshot")
    ARGS, rest = parser.parse_known_args()
    if not CHROMIUM or not CHROMEDRIVER or webdriver is None:
        print("SKIPPED: the browser test needs chromium, chromium-driver and python3-selenium")
        return SKIP
    os.makedirs(ARGS.work, exist_ok=True)
    result = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
