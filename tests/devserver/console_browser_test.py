#!/usr/bin/env python3
"""The admin console in a real browser: Debian's chromium, headless, driven by Selenium through
/usr/bin/chromedriver, against a real vk-devserver --admin (and the real vk-play for the fault a
player meets). Where no browser is installed every case is reported skipped, saying why.

  console_browser_test.py --devserver PATH --play PATH
"""
import argparse
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.error
import urllib.request

SKIP = 77  # ctest's SKIP_RETURN_CODE for this test
CHROMEDRIVER = '/usr/bin/chromedriver'
HOSTILE = '<img src=x onerror=alert(1)>'
WAIT_S = 30  # upper bound of every wait for the page; each returns as soon as it holds

ARGS = None
missing = []
if not shutil.which('chromium'):
    missing.append('chromium (Debian package chromium)')
if not os.path.exists(CHROMEDRIVER):
    missing.append(CHROMEDRIVER + ' (Debian package chromium-driver)')
try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException, StaleElementReferenceException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    missing.append('selenium (Debian package python3-selenium)')


def emulated(command):
    """Our programs run through the cross build's emulator when there is one."""
    return os.environ.get('VK_TEST_EMULATOR', '').split() + command


class Devserver:
    """A real vk-devserver --admin on a free loopback port over a fresh database."""

    def __init__(self, folder):
        self.db = os.path.join(folder, 'backend.db')
        self.log = open(os.path.join(folder, 'backend.log'), 'w')  # pylint: disable=consider-using-with
        for phone, password, nickname in [('13800000001', 'secret123', '小明'), ('13800000002', 'pw123456', HOSTILE),
                                          ('13800000003', 'secret123', '小红')]:
            subprocess.run(emulated([ARGS.devserver, 'add-user', phone, password, '--nickname', nickname, '--db', self.db]),
                           check=True, stdout=subprocess.DEVNULL)
        self.process = subprocess.Popen(emulated([ARGS.devserver, '--admin', '--port', '0', '--db', self.db,
                                                  '--grow-seconds', '3600']),
                                        stdout=subprocess.PIPE, stderr=self.log, text=True)
        listening = self.process.stdout.readline().strip()
        admin = self.process.stdout.readline().strip()
        assert listening.startswith('listening on http://127.0.0.1:'), listening
        self.base = listening[len('listening on '):]
        self.port = int(self.base.rsplit(':', 1)[1])
        assert admin.startswith('admin console on ' + self.base + '/admin/ token '), admin
        self.token = admin.rsplit(' ', 1)[1]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.process.stdout.close()
        self.log.close()

    def call(self, method, path, body=None, headers=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method, headers=dict(headers or {}))
        if data is not None:
            request.add_header('Content-Type', 'application/json')
        try:
            with urllib.request.urlopen(request, timeout=WAIT_S) as reply:
                return reply.status, json.loads(reply.read())
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read())

    def admin(self, method, name, body=None):
        status, reply = self.call(method, '/admin/api/' + name, body, {'X-Admin-Token': self.token})
        assert status == 200, (name, status, reply)
        return reply['data']

    def game(self, method, name, body=None, token=None):
        status, reply = self.call(method, '/dz/bteu/' + name, body, {'f-token': token} if token else None)
        assert status == 200, (name, status, reply)
        return reply

    def player(self, phone, password='secret123'):
        reply = self.game('POST', 'member/account/pwdPhoneLogin', {'phone': phone, 'pwd': password, 'deviceInfo': ''})
        assert reply['code'] == 0, reply
        return reply['data']['token']

    def plant(self, token):
        assert self.game('GET', 'village/acre/villageReclamation?villageAcreGradeEnum=FOODSTUFF_LAND',
                         token=token)['code'] == 0
        assert self.game('POST', 'village/acre/exchangeVillageAcre', {'grade': 1, 'sort': 1}, token)['code'] == 0

    def parcel(self, token, grade, sort):
        for land in self.game('GET', 'village/acre/getVillageMemberAcre', token=token)['data']:
            if land['grade'] == grade:
                return next(p for p in land['landList'] if p['sort'] == sort)
        raise AssertionError('no parcel')

    def user_id(self, phone):
        return next(a['id'] for a in self.admin('GET', 'accounts') if a['phone'] == phone)


class ConsoleInBrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='vk-console-')
        cls.server = Devserver(cls.folder)
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which('chromium')
        for flag in ['--headless=new', '--disable-gpu', '--disable-dev-shm-usage', '--window-size=1280,1800',
                     '--no-first-run', '--user-data-dir=' + os.path.join(cls.folder, 'chromium')]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument('--no-sandbox')  # chromium refuses its sandbox as root
        cls.browser = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def wait(self, condition, what):
        return WebDriverWait(self.browser, WAIT_S, poll_frequency=0.05).until(lambda _: condition(), what)

    # The page redraws its tables and grid as news comes in: values are read in one script call,
    # so an element can never go stale between finding and reading it.
    def texts(self, css):
        return self.browser.execute_script(
            'return Array.from(document.querySelectorAll(arguments[0]), e => e.textContent)', css)

    def text(self, css):
        found = self.texts(css)
        return found[0] if found else None

    def click(self, css):
        def clicked():
            try:
                self.find(css).click()
                return True
            except StaleElementReferenceException:  # redrawn between finding and clicking
                return False
        self.wait(clicked, 'a click on ' + css)

    def find(self, css):
        return self.browser.find_element(By.CSS_SELECTOR, css)

    def finds(self, css):
        return self.browser.find_elements(By.CSS_SELECTOR, css)

    def open_console(self, token):
        self.browser.get(self.server.base + '/admin/')
        self.find('#token').send_keys(token)
        self.find('#login-button').click()

    def log_in(self):
        self.open_console(self.server.token)
        self.wait(lambda: self.finds('#accounts tr[data-phone="13800000001"]'), 'the accounts table')

    def choose(self, phone):
        self.click('#accounts tr[data-phone="%s"] button.choose' % phone)
        self.wait(lambda: len(self.finds('#lands .parcel')) == 20, 'the four lands of five parcels')

    def parcel_status(self, grade, sort):
        return self.browser.execute_script(
            'const cell = document.querySelector(arguments[0]); return cell && cell.getAttribute("data-status")',
            '#lands .parcel[data-grade="%d"][data-sort="%d"]' % (grade, sort))

    def test_a_wrong_token_is_refused(self):
        self.open_console(self.server.token[:-1] + ('0' if self.server.token[-1] != '0' else '1'))
        self.wait(lambda: self.text('#login-error'), 'the refusal')
        self.assertEqual(self.text('#login-error'), 'The token was refused.')
        self.assertFalse(self.find('#console').is_displayed())
        self.assertEqual(self.finds('#accounts tbody tr'), [])
        self.assertNotIn(self.server.token, self.browser.current_url)

    def test_accounts_show_with_a_hostile_nickname_as_text(self):
        self.log_in()
        self.assertNotIn(self.server.token, self.browser.current_url, 'the token never goes into a URL')
        self.assertEqual(self.text('#accounts tr[data-phone="13800000001"] .nickname'), '小明')
        self.assertEqual(self.text('#accounts tr[data-phone="13800000001"] .points'), '100')
        self.assertEqual(self.text('#accounts tr[data-phone="13800000002"] .nickname'), HOSTILE)
        self.assertEqual(self.finds('img'), [], 'the nickname made no element')
        self.choose('13800000002')
        self.assertIn(HOSTILE, self.text('#farm-owner'))
        self.assertEqual(self.finds('img'), [])
        with self.assertRaises(NoAlertPresentException):
            self.browser.switch_to.alert.text

    def test_ripe_now_shows_in_the_grid_and_the_game(self):
        token = self.server.player('13800000001')
        self.server.plant(token)
        self.log_in()
        self.choose('13800000001')
        self.wait(lambda: self.parcel_status(1, 1) == '4', 'the planted parcel, growing')
        self.assertEqual(self.parcel_status(2, 1), '0')
        self.click('#lands .parcel[data-grade="1"][data-sort="1"]')
        self.wait(lambda: 'land 1, parcel 1' in self.text('#selected-parcel'), 'the chosen parcel')
        self.click('#ripen-parcel')
        self.wait(lambda: self.parcel_status(1, 1) == '6', 'the parcel, ripe')
        self.assertEqual(self.server.parcel(token, 1, 1)['status'], 6, 'the game sees it ripe too')
        # The live log shows the game's requests with their bodies.
        self.wait(lambda: any('exchangeVillageAcre' in t for t in self.texts('#log li')), 'the live log')

    def test_a_reset_on_harvest_meets_vk_play_and_the_books_stay_right(self):
        phone = '13800000003'
        token = self.server.player(phone)
        self.server.plant(token)
        self.server.admin('POST', 'parcels/ripen', {'phone': phone})
        crop = self.server.parcel(token, 1, 1)
        self.assertEqual(crop['status'], 6)
        points = self.server.game('GET', 'member/member/getPersonalInfo', token=token)['data']['villagePoint']

        self.log_in()
        Select(self.find('#fault-endpoint')).select_by_value('village/acre/harvestOperation')
        Select(self.find('#fault-kind')).select_by_value('reset')
        self.find('#fault-count').send_keys('1')
        self.find('#arm-fault').click()
        self.wait(lambda: self.finds('#faults tr[data-endpoint="village/acre/harvestOperation"]'), 'the armed fault')
        self.assertIn('reset', self.text('#faults tr[data-endpoint="village/acre/harvestOperation"] .description'))

        script = os.path.join(self.folder, 'harvest.vks')
        with open(script, 'w') as out:
            out.write('login %s secret123\nwait-idle\nwait 1\nexpect-node @CropNode\ntap-node @CropNode\n'
                      'wait-idle 60\nwait 1\nexpect-node @CropNode\n' % phone)
        play = subprocess.run(emulated([ARGS.play, '--headless', '--backend', self.server.base,
                                        '--data', os.path.join(self.folder, 'play'), '--out',
                                        os.path.join(self.folder, 'shots'), '--script', script]),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=240)
        self.assertEqual(play.returncode, 0, play.stdout)
        toasts = [line for line in play.stdout.splitlines() if line.startswith('toast: ')]
        self.assertTrue(toasts, 'the player is told: ' + play.stdout)
        self.assertFalse([t for t in toasts if '收获成功' in t], toasts)

        # The books: the harvest never ran, the crop stands and the points are as they were.
        self.assertEqual(self.server.parcel(token, 1, 1)['orderNo'], crop['orderNo'])
        self.assertEqual(self.server.game('GET', 'member/member/getPersonalInfo', token=token)['data']['villagePoint'],
                         points)
        harvests = [e for e in self.server.admin('GET', 'log') if e['path'].endswith('/harvestOperation')]
        self.assertEqual([(e['ending'], e['fault']) for e in harvests], [('reset', 'reset (action not applied)')])
        # The console shows the request the fault met, and the fault as used up.
        self.wait(lambda: any('fault: reset' in t for t in self.texts('#log li[data-path$="harvestOperation"]')),
                  'the harvest in the live log')
        self.wait(lambda: not self.finds('#faults tbody tr'), 'the fault used up')

    def test_a_post_from_another_origin_is_refused(self):
        class Page(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = b'<!doctype html><title>another site</title><p>another site</p>'
                self.send_response(200)
                self.send_header('Content-Type', 'text/html')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        other = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Page)
        threading.Thread(target=other.serve_forever, daemon=True).start()
        try:
            self.browser.get('http://127.0.0.1:%d/' % other.server_address[1])
            # The other page knows the token even: a preflighted call with it and a simple one
            # without it. Neither may arm anything.
            outcome = self.browser.execute_async_script('''
                const [url, token, done] = arguments;
                const body = JSON.stringify({endpoint: 'village/acre/harvestOperation', kind: 'http500'});
                const results = [];
                fetch(url, {method: 'POST', headers: {'X-Admin-Token': token, 'Content-Type': 'application/json'}, body})
                  .then(r => results.push('answered ' + r.status), e => results.push('blocked'))
                  .then(() => fetch(url, {method: 'POST', mode: 'no-cors', headers: {'Content-Type': 'text/plain'}, body}))
                  .then(r => results.push('sent'), e => results.push('blocked'))
                  .then(() => done(results));
            ''', self.server.base + '/admin/api/faults/arm', self.server.token)
        finally:
            other.shutdown()
            other.server_close()
        self.assertEqual(outcome[0], 'blocked', outcome)
        self.assertEqual(self.server.admin('GET', 'faults')['armed'], [], 'nothing was armed')
        # The server's own answer to a browser's cross-origin POST carrying the token.
        status, reply = self.server.call('POST', '/admin/api/faults/arm', {'endpoint': 'x', 'kind': 'http500'},
                                         {'X-Admin-Token': self.server.token,
                                          'Origin': 'http://127.0.0.1:%d' % other.server_address[1],
                                          'Sec-Fetch-Site': 'same-site'})
        self.assertEqual((status, reply['ok']), (403, False))
        self.assertEqual(self.server.admin('GET', 'faults')['armed'], [])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--devserver', required=True)
    parser.add_argument('--play', required=True)
    ARGS, rest = parser.parse_known_args()
    if missing:
        print('SKIP: the console browser tests need ' + ', '.join(missing) + '; scripts/install-deps installs them')
        return SKIP
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
