#!/usr/bin/python3
"""End-to-end journeys of a reader through the real application, in a real X window.

Run by CTest with the build directory as the first argument and the screenshot folder as the
second. Each journey starts its own desktop, server and application, and stops them."""
import copy
import json
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import ROOT, App, Desktop, Server, wait_until  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.getcwd(), "build"))
# The reference backend's sample catalogue.
SAMPLE = os.path.join(ROOT, "service", "sample", "catalogue.json")
SCREENSHOTS = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(BUILD, "screenshots"))


DESKTOP = None


def setUpModule():
    # One desktop for all journeys: the AT-SPI client library binds to the first session bus
    # it meets, for the life of the process.
    global DESKTOP
    DESKTOP = Desktop(SCREENSHOTS).start()


def tearDownModule():
    DESKTOP.stop()


class Journey(unittest.TestCase):
    def setUp(self):
        self.desktop = DESKTOP
        self.desktop.clear_notifications()
        self.desktop.set_color_scheme(0)
        self.profile = self.desktop.new_profile()
        self.server = Server(self.desktop, BUILD, self.profile).prepare()
        self.apps = []

    def tearDown(self):
        for app in self.apps:
            app.stop()
        self.server.stop()

    def launch(self):
        certificate = self.server.certificate or self._certificate()
        app = App(self.desktop, BUILD, self.profile, self.server.url(), certificate).start()
        self.apps.append(app)
        # The window shows its search box first and builds the rest right after; a journey
        # starts once that is done (the library selector is among the last parts built).
        self.library_button(app)
        return app

    def _certificate(self):
        # The server writes its certificate on first start; the failure journey starts the
        # application before the server, so make the certificate first.
        self.server.start()
        self.server.stop()
        return self.server.certificate

    def snapshot(self, app, name):
        """A page state: its screenshot, and its accessibility tree dumped beside it, in which
        every push button, link, text field, list item and heading has a name."""
        self.desktop.screenshot(name)
        lines, nameless = wait_until(lambda: (lambda dump: dump if dump[0] else None)(app.tree_dump()),
                                     what="the accessibility tree")
        with open(os.path.join(SCREENSHOTS, f"e2e-{name}.atspi.txt"), "w", encoding="utf-8") as dump:
            dump.write("\n".join(lines) + "\n")
        self.assertEqual(nameless, [], f"nameless elements in {name}")

    def library_button(self, app):
        return app.find(contains="当前图书馆：", role="push button")

    def test_search_open_copy_favourite_restart(self):
        self.server.start()
        app = self.launch()

        # First launch: the library list arrives and its first library is chosen.
        button = wait_until(lambda: (lambda b: b if "未选择" not in b.name else None)(self.library_button(app)),
                            what="a chosen library")
        library = button.name.split("：", 1)[1]
        self.snapshot(app, "home")

        field = app.find(name="图书搜索框")
        app.click(field)
        self.desktop.type("hz")
        wait_until(lambda: app.all(lambda n: (n.description or "") in ("点击搜索", "当前选中，按回车搜索")
                                   and n.name), what="suggestions for hz")
        self.snapshot(app, "suggestions")
        self.desktop.key("Down")
        highlighted = wait_until(lambda: (app.all(lambda n: n.description == "当前选中，按回车搜索") or [None])[0],
                                 what="a highlighted suggestion")
        chosen = highlighted.name
        self.desktop.key("Return")

        count = app.find(contains=" 个版本")
        self.assertRegex(count.name, r"^显示 \d+ / \d+ 个版本$")
        self.snapshot(app, "results")

        # Filter by the first real publisher.
        app.click(app.find(name="出版社", role="combo box"))
        options = wait_until(lambda: [n for n in app.all(lambda n: n.getRoleName() in ("menu item", "list item"))
                                      if n.name and n.name != "全部出版社"], what="publisher options")
        app.click(options[0])
        wait_until(lambda: app.find(contains=" 个版本").name != count.name or True, what="filtered count")
        self.snapshot(app, "filtered")

        # Open the first edition.
        rows = wait_until(lambda: app.all(lambda n: (n.description or "").startswith("打开详情并查询 ")),
                          what="result rows")
        app.click(rows[0])
        card = app.find(contains="，可借 ")
        self.assertTrue(card.name.startswith(library + "，"), card.name)
        self.snapshot(app, "holdings")

        notes = wait_until(self.desktop.notifications, what="a notification")
        self.assertEqual(len(notes), 1)
        note = notes[0]
        self.assertEqual(note["app_name"], "Lendwise")
        self.assertEqual(note["hints"].get("sound-name"), "message-new-instant")
        # The summary is the book's title, shown in the sheet; the body says what the card says.
        self.assertIn(note["summary"], app.texts())
        available, total = re.search(r"，可借 (\d+) 本，共 (\d+) 本$", card.name).groups()
        expected = {
            "在馆": [library + "有可借馆藏", f"可借 {available} / 共 {total} 册"],
            "不在馆": [library + "暂无可借馆藏", f"馆藏共 {total} 册"],
            "无此书": [library + "未找到这本书"],
        }
        status = card.name.split("，")[1]
        if status in expected:
            self.assertEqual(note["body"].split("\n"), expected[status], note)
        else:
            self.assertTrue(note["body"].startswith(library + "查询失败"), note)

        app.click(app.find(name="复制", role="push button"))
        app.find(name="已复制")
        summary = wait_until(self.desktop.clipboard, what="the copied summary")
        lines = summary.split("\n")
        self.assertEqual(lines[0], library)
        self.assertTrue(any(line.startswith("书名：") for line in lines), summary)
        self.assertTrue(any(line.startswith(("可借：", "状态：")) for line in lines), summary)

        app.click(app.find(name="收藏", role="push button"))
        app.find(name="取消收藏", role="push button")
        title = wait_until(lambda: app.find(name="图书详情").name, what="the sheet title")
        self.assertTrue(title)

        # Restart: the favourite shelf and the chosen library come back.
        # Logout's SIGTERM lets the app end by itself, writing the favourite it still holds.
        self.assertEqual(app.stop(), 0)
        app = self.launch()
        app.find(name="我的收藏")
        self.assertEqual(self.library_button(app).name, "当前图书馆：" + library)
        self.snapshot(app, "restored")

        # Escape with no sheet open returns home.
        app.click(app.find(name="图书搜索框"))
        self.desktop.type(chosen)
        self.desktop.key("Return")
        app.find(contains=" 个版本")
        self.desktop.key("Escape")
        wait_until(lambda: not any(" 个版本" in t for t in app.texts()), what="the home page")
        app.find(name="推荐图书")
        self.assertTrue(app.alive())

    def star_libraries(self, app, count):
        """Stars the first `count` libraries of the selector's list other than the chosen one;
        returns their names."""
        app.click(self.library_button(app))
        listing = app.find(name="图书馆列表")
        starred = []
        for _ in range(count):
            def next_star():
                # Rows and their stars in tree order: each star follows its row.
                nodes = app.all(lambda n: n.getRoleName() != "list" and bool(n.name), root=listing)
                for row, star in zip(nodes, nodes[1:]):
                    # A row reads "名称[，距离][，开放状态][，当前]".
                    library = row.name.split("，", 1)[0]
                    if star.name == "设为常用" and row.name not in ("设为常用", "取消常用") \
                            and not row.name.endswith("，当前") and library not in starred:
                        return library, star
                return None
            name, star = wait_until(next_star, what="a library to star")
            app.click(star)
            starred.append(name)
            wait_until(lambda: len(app.all(lambda n: n.name == "取消常用", root=listing)) == len(starred),
                       what=f"{name} starred")
        self.desktop.key("Escape")
        wait_until(lambda: not app.all(lambda n: n.name == "图书馆列表"), what="the selector closed")
        return starred

    def card(self, app, library):
        """The holdings card of `library` (a nearby row's name has 册, a card's 本)."""
        pattern = re.compile(re.escape(library) + r"，.*，可借 \d+ 本，共 \d+ 本$")
        return wait_until(lambda: (app.all(lambda n: bool(pattern.match(n.name or ""))) or [None])[0],
                          what=f"the card of {library}")

    def nearby_rows(self, app):
        return app.all(lambda n: n.description == "设为当前图书馆" and bool(n.name))

    def test_three_favourite_libraries_at_once(self):
        self.server.start()
        app = self.launch()
        wait_until(lambda: "未选择" not in self.library_button(app).name, what="a chosen library")
        chosen = self.library_button(app).name.split("：", 1)[1]
        favourites = self.star_libraries(app, 3)
        self.assertEqual(len(set(favourites)), 3)
        self.assertNotIn(chosen, favourites)

        app.click(app.find(name="图书搜索框"))
        self.desktop.type("hz")
        self.desktop.key("Return")
        rows = wait_until(lambda: app.all(lambda n: (n.description or "").startswith("打开详情并查询 ")),
                          what="result rows")
        app.click(rows[0])
        self.card(app, chosen)

        # Every favourite answers: no row is still running and the summary has no count left.
        app.find(name="其他图书馆")
        app.find(contains="3 家图书馆中 ")
        wait_until(lambda: "正在查询" not in app.find(contains="3 家图书馆中 ").name
                   and len(self.nearby_rows(app)) == 3
                   and not any(r.name.endswith("正在查询") for r in self.nearby_rows(app)),
                   what="every other library's answer")
        summary = app.find(contains="3 家图书馆中 ")
        names = [r.name for r in self.nearby_rows(app)]
        self.desktop.screenshot("nearby")
        self.assertEqual(sorted(n.split("，", 1)[0] for n in names), sorted(favourites), names)

        # Available first, then held, then not held, then failed; the summary counts the first.
        # A row reads "名称，结果[，开放状态]" (the sample libraries publish their hours).
        def rank(name):
            outcome = name.split("，")[1]
            if re.fullmatch(r"可借 \d+ / 共 \d+ 册", outcome):
                return 0
            return {"暂无可借馆藏": 1, "未找到这本书": 2, "查询失败": 3}[outcome]
        ranks = [rank(n) for n in names]
        self.assertEqual(ranks, sorted(ranks), names)
        self.assertEqual(summary.name, f"3 家图书馆中 {ranks.count(0)} 家可借", names)
        first_library, first_outcome = names[0].split("，")[:2]

        # Choosing a row makes it the chosen library, with its full card on top; the other two
        # favourites are checked beside it (the library the application picked at the start
        # was never chosen by the reader, so it is no recent library).
        app.click(self.nearby_rows(app)[0])
        wait_until(lambda: self.library_button(app).name == "当前图书馆：" + first_library,
                   what="the row's library chosen")
        card = self.card(app, first_library)
        available = re.search(r"，可借 (\d+) 本，共 (\d+) 本$", card.name)
        # The row said what the library's own card says.
        if rank(names[0]) == 0:
            self.assertEqual(first_outcome, "可借 %s / 共 %s 册" % available.groups(), card.name)
        wait_until(lambda: len(self.nearby_rows(app)) == 2
                   and not any(r.name.endswith("正在查询") for r in self.nearby_rows(app)),
                   what="the other libraries of the new choice")
        others = sorted(r.name.split("，", 1)[0] for r in self.nearby_rows(app))
        self.assertEqual(others, sorted(f for f in favourites if f != first_library))
        app.find(contains="2 家图书馆中 ")
        self.desktop.screenshot("nearby-chosen")
        self.assertTrue(app.alive())

    def test_nearest_library_first_in_shenzhen(self):
        """The reader allows the location service (a stand-in GeoClue2 says 深圳福田): the chooser
        lists 深圳图书馆 first, with its distance and opening state."""
        self.server.start()
        app = self.launch()
        wait_until(lambda: "未选择" not in self.library_button(app).name, what="a chosen library")
        app.click(self.library_button(app))
        listing = app.find(name="图书馆列表")
        app.find(name="按距离排序")
        app.click(app.find(name="使用我的位置", role="push button"))

        def rows():
            return [n.name for n in app.all(lambda n: n.getRoleName() != "list" and bool(n.name)
                                            and n.name not in ("设为常用", "取消常用"), root=listing)]
        wait_until(lambda: rows() and rows()[0].startswith("深圳图书馆，"), what="深圳图书馆 first")
        first = rows()[0]
        self.assertRegex(first, r"^深圳图书馆，\d+ 米，", first)
        self.assertTrue(rows()[1].startswith("深圳南山图书馆，"), rows()[:3])
        app.find(name="按距离排序 · 当前位置")
        self.desktop.screenshot("chooser-nearest-shenzhen")
        self.desktop.key("Escape")
        self.assertTrue(app.alive())

    def test_backend_down_then_up(self):
        app = self.launch()
        app.wait_for_text("图书馆列表加载失败：")
        self.assertTrue(any("无法连接到服务器" in t for t in app.texts()), app.texts())
        self.snapshot(app, "backend-down")
        self.assertTrue(app.alive())

        self.server.start()
        app.click(app.find(name="图书搜索框"))
        self.desktop.type("hz")
        app.click(app.find(name="重试", role="push button"))
        app.find(contains=" 个版本")
        self.snapshot(app, "backend-up")

    def test_holdings_check_fails_twice(self):
        self.server.start()
        app = self.launch()
        wait_until(lambda: "未选择" not in self.library_button(app).name, what="a chosen library")
        app.click(app.find(name="图书搜索框"))
        self.desktop.type("hz")
        self.desktop.key("Return")
        rows = wait_until(lambda: app.all(lambda n: (n.description or "").startswith("打开详情并查询 ")),
                          what="result rows")
        self.server.stop()
        app.click(rows[0])
        app.wait_for_text("查询失败：")
        self.snapshot(app, "holdings-failed")
        self.assertTrue(app.alive())

    def test_colour_scheme_follows_the_desktop(self):
        self.server.start()
        app = self.launch()
        wait_until(lambda: "未选择" not in self.library_button(app).name, what="a chosen library")

        def dark(colour):
            return sum(colour) / 3 < 80

        self.assertFalse(dark(app.page_colour()), app.page_colour())
        # The desktop turns dark while the window is open: the page follows at once.
        self.desktop.set_color_scheme(1)
        wait_until(lambda: dark(app.page_colour()), what="the dark page")
        self.snapshot(app, "home-dark")
        app.click(app.find(name="图书搜索框"))
        self.desktop.type("hz")
        self.desktop.key("Return")
        rows = wait_until(lambda: app.all(lambda n: (n.description or "").startswith("打开详情并查询 ")),
                          what="result rows")
        self.snapshot(app, "results-dark")
        app.click(rows[0])
        app.find(contains="，可借 ")
        self.snapshot(app, "holdings-dark")
        app.stop()

        # LENDWISE_COLOR_SCHEME wins over the desktop, at start and after a change.
        forced = App(self.desktop, BUILD, self.profile, self.server.url(), self.server.certificate)
        forced.env["LENDWISE_COLOR_SCHEME"] = "light"
        forced.start()
        self.apps.append(forced)
        wait_until(lambda: "未选择" not in self.library_button(forced).name, what="a chosen library")
        self.assertFalse(dark(forced.page_colour()), forced.page_colour())
        self.desktop.set_color_scheme(2)
        self.desktop.set_color_scheme(1)
        time.sleep(0.5)
        self.assertFalse(dark(forced.page_colour()), forced.page_colour())

    def test_search_without_results(self):
        self.server.start()
        app = self.launch()
        app.click(app.find(name="图书搜索框"))
        self.desktop.type("zzzzqqq")
        self.desktop.key("Return")
        app.wait_for_text("没有找到“zzzzqqq”")
        self.snapshot(app, "no-results")

    def scroll_down(self, app):
        """Turns the mouse wheel over the page until its end is in view."""
        extents = app.frame()
        subprocess.run(["xdotool", "mousemove", "--sync", str(extents.x + extents.width // 2),
                        str(extents.y + extents.height // 2), "click", "--repeat", "15", "--delay", "30", "5"],
                       env=self.desktop.env, check=True)
        time.sleep(0.5)

    def open_lent_book(self, due_date):
        """活着 (作家出版社) lent out everywhere, due back on due_date(library code), with
        深圳图书馆 chosen: the application, with that edition's detail sheet open."""
        with open(SAMPLE, encoding="utf-8") as f:
            catalogue = json.load(f)
        lent = copy.deepcopy(catalogue)
        for item in lent["copies"]:
            if item["isbn"] == "978-7-5063-6543-7":
                item.update(status="on_loan", status_text="已借出", due_date=due_date(item["library"]))
        lent_path = os.path.join(self.profile, "lent.json")
        with open(lent_path, "w", encoding="utf-8") as f:
            json.dump(lent, f, ensure_ascii=False)
        self.server.load(lent_path)
        os.makedirs(os.path.join(self.profile, "config", "Lendwise"), exist_ok=True)
        with open(os.path.join(self.profile, "config", "Lendwise", "Lendwise.conf"), "w") as f:
            f.write("[General]\nselectedCode=SZL\n")
        self.server.start()
        app = self.launch()
        wait_until(lambda: self.library_button(app).name == "当前图书馆：深圳图书馆", what="深圳图书馆 chosen")
        app.click(app.find(name="图书搜索框"))
        self.desktop.type("活着")
        self.desktop.key("Return")
        row = wait_until(lambda: (app.all(lambda n: (n.description or "").startswith("打开详情并查询 ")
                                          and "作家出版社" in (n.name or "")) or [None])[0], what="the 2012 edition")
        app.click(row)
        return app

    def test_watch_a_book_until_a_copy_is_back(self):
        # Watch it from its detail sheet: the checks may go on without the window, so the
        # Background portal is asked to run Lendwise at login with --background.
        app = self.open_lent_book(lambda library: "2027-01-07" if library == "SZL" else "2027-02-01")
        app.find(contains="深圳图书馆，不在馆")
        watch = app.find(name="到馆提醒", role="check box")
        app.click(watch)
        requests = wait_until(self.desktop.background_requests, what="a request to run in the background")
        self.assertTrue(requests[0]["autostart"], requests)
        self.assertEqual(requests[0]["commandline"][1:], ["--background"], requests)
        self.snapshot(app, "watch-sheet")
        # Escape closes the sheet, then leaves the results for the home page.
        self.desktop.key("Escape")
        self.desktop.key("Escape")

        # The home page's shelf tells what the check found; no notification for that.
        self.scroll_down(app)
        app.find(contains="深圳图书馆 已借出 · 最早 1 月 7 日应还")
        self.snapshot(app, "watch-shelf")
        self.desktop.set_color_scheme(1)
        wait_until(lambda: max(app.page_colour()) < 100, what="the dark scheme")
        self.snapshot(app, "watch-shelf-dark")
        self.desktop.set_color_scheme(0)
        self.assertFalse([n for n in self.desktop.notifications() if "可以借了" in n["summary"]])

        # A copy comes back (an import), the reader checks now: one notification.
        self.server.load(SAMPLE)
        app.click(app.find(name="立即检查", role="push button"))
        note = wait_until(lambda: ([n for n in self.desktop.notifications() if n["summary"] == "《活着》可以借了"]
                                   or [None])[0], what="the notification that 活着 is back")
        self.assertRegex(note["body"], r"^深圳图书馆 · 可借 2 册")
        self.assertEqual(note["actions"][2:], ["stop-watching", "停止提醒"])
        app.find(contains="深圳图书馆 可借 2 册")

        # Clicking it shows the book; its second button stops watching.
        self.desktop.invoke_notification(note["id"])
        app.find(name="图书详情")
        app.find(contains="深圳图书馆，在馆")
        self.desktop.invoke_notification(note["id"], "stop-watching")
        wait_until(lambda: not app.find(name="到馆提醒", role="check box").getState().contains(
            __import__("pyatspi").STATE_CHECKED), what="the switch off")
        self.desktop.key("Escape")
        self.desktop.key("Escape")
        wait_until(lambda: not any("可借 2 册" in t for t in app.texts()), what="the shelf gone")
        self.assertFalse(os.path.exists(os.path.join(self.profile, "config", "autostart",
                                                     "io.github.lendwise.Lendwise.desktop")))
        self.assertTrue(app.alive())

    def test_closing_the_window_leaves_the_checks_running(self):
        app = self.open_lent_book(lambda library: "2027-01-07")
        app.click(app.find(name="到馆提醒", role="check box"))
        wait_until(self.desktop.background_requests, what="a request to run in the background")
        self.desktop.key("Escape")
        self.desktop.key("Escape")
        self.scroll_down(app)
        app.find(contains="深圳图书馆 已借出")

        # Ctrl+W closes the window; the process stays, with no window.
        self.desktop.key("ctrl+w")
        wait_until(lambda: not app.all(lambda n: n.getRoleName() == "frame"), what="the window gone")
        time.sleep(1)
        self.assertTrue(app.alive())

        # A copy comes back; launching Lendwise again brings the window back in that process.
        self.server.load(SAMPLE)
        again = subprocess.run([app.binary, "--server", self.server.url(), "--ca-file", self.server.certificate],
                               env=app.env, capture_output=True, timeout=30)
        self.assertEqual(again.returncode, 0, again.stderr)
        app.find(name="图书搜索框")
        self.scroll_down(app)
        app.click(app.find(name="立即检查", role="push button"))
        note = wait_until(lambda: ([n for n in self.desktop.notifications() if n["summary"] == "《活着》可以借了"]
                                   or [None])[0], what="the notification that 活着 is back")

        # With the window closed again, the notification's click builds it and shows the book.
        self.desktop.key("ctrl+w")
        wait_until(lambda: not app.all(lambda n: n.getRoleName() == "frame"), what="the window gone")
        self.desktop.invoke_notification(note["id"])
        app.find(name="图书详情")
        app.find(contains="深圳图书馆，在馆")

        # Stopping the last book and closing the window ends Lendwise.
        self.desktop.invoke_notification(note["id"], "stop-watching")
        wait_until(lambda: not app.find(name="到馆提醒", role="check box").getState().contains(
            __import__("pyatspi").STATE_CHECKED), what="the switch off")
        app.click(app.find(name="图书详情"))
        self.desktop.key("Escape")
        self.desktop.key("ctrl+w")
        wait_until(lambda: not app.alive(), what="Lendwise to end")
        self.assertEqual(app.process.returncode, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
