<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AboutDialog</name>
    <message>
        <source>关于 Lendwise</source>
        <translation>About Lendwise</translation>
    </message>
    <message>
        <source>一本书，附近哪里能借？</source>
        <translation>Where nearby can I borrow this book?</translation>
    </message>
    <message>
        <source>项目主页：%1</source>
        <translation>Project page: %1</translation>
    </message>
    <message>
        <source>服务器</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>服务器：%1</source>
        <translation>Server: %1</translation>
    </message>
    <message>
        <source>服务器证书指纹（SHA-256）</source>
        <translation>Server certificate fingerprint (SHA-256)</translation>
    </message>
    <message>
        <source>服务器证书指纹：%1</source>
        <translation>Server certificate fingerprint: %1</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>AppFooter</name>
    <message>
        <source>GitHub 项目主页</source>
        <translation>Project page on GitHub</translation>
    </message>
    <message>
        <source>在浏览器中打开 GitHub 项目主页</source>
        <translation>Open the project page on GitHub in your browser</translation>
    </message>
    <message>
        <source>偏好设置</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>服务器地址与证书（Ctrl+,）</source>
        <translation>Server address and certificate (Ctrl+,)</translation>
    </message>
</context>
<context>
    <name>AppModel</name>
    <message>
        <source>全部出版社</source>
        <translation>All publishers</translation>
    </message>
    <message>
        <source>全部年份</source>
        <translation>All years</translation>
    </message>
    <message>
        <source>未选择</source>
        <translation>None selected</translation>
    </message>
    <message>
        <source>图书馆列表加载失败：%1</source>
        <translation>Couldn&apos;t load the library list: %1</translation>
    </message>
    <message>
        <source>查询失败：%1</source>
        <translation>Holdings check failed: %1</translation>
    </message>
    <message>
        <source>已获取最新书目信息并写入缓存</source>
        <translation>Fetched the latest catalogue data and cached it</translation>
    </message>
    <message>
        <source>已显示本地缓存，正在后台更新</source>
        <translation>Showing cached results, updating in the background</translation>
    </message>
    <message>
        <source>已从本地缓存快速加载</source>
        <translation>Loaded quickly from the local cache</translation>
    </message>
    <message>
        <source>搜索失败：%1</source>
        <translation>Search failed: %1</translation>
    </message>
    <message>
        <source>书目信息已在后台更新</source>
        <translation>Catalogue data updated in the background</translation>
    </message>
</context>
<context>
    <name>Backend</name>
    <message>
        <source>服务器尚未部署书名搜索接口（/api/search_book）</source>
        <translation>The server does not offer title search yet (/api/search_book)</translation>
    </message>
    <message>
        <source>服务器返回 HTTP %1</source>
        <translation>The server answered HTTP %1</translation>
    </message>
    <message>
        <source>无法加载图书馆列表</source>
        <translation>Couldn&apos;t load the library list</translation>
    </message>
    <message>
        <source>无法加载推荐图书</source>
        <translation>Couldn&apos;t load recommended books</translation>
    </message>
    <message>
        <source>版本检查失败</source>
        <translation>Version check failed</translation>
    </message>
</context>
<context>
    <name>BackgroundRunner</name>
    <message>
        <source>到馆提醒：有书可借时通知你</source>
        <translation>Availability alerts: get notified when a copy can be borrowed</translation>
    </message>
    <message>
        <source>关闭窗口后继续检查到馆提醒的书</source>
        <translation>Keep checking books with availability alerts after the window is closed</translation>
    </message>
</context>
<context>
    <name>BookDetailSheet</name>
    <message>
        <source>图书详情</source>
        <translation>Book details</translation>
    </message>
    <message>
        <source>重新查询</source>
        <translation>Check again</translation>
    </message>
    <message>
        <source>重新查询当前图书馆馆藏（Ctrl+R）</source>
        <translation>Check this library&apos;s holdings again (Ctrl+R)</translation>
    </message>
    <message>
        <source>返回首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>有书可借时通知你</source>
        <translation>Get notified when a copy can be borrowed</translation>
    </message>
    <message>
        <source>到馆提醒</source>
        <comment>the switch that watches this book</comment>
        <translation>Alert me</translation>
    </message>
</context>
<context>
    <name>Config</name>
    <message>
        <source>服务器地址无效：%1（应为绝对 https 地址，例如 https://127.0.0.1:8443）</source>
        <translation>Invalid server address: %1 (expected an absolute https address such as https://127.0.0.1:8443)</translation>
    </message>
    <message>
        <source>服务器地址必须使用 https：%1</source>
        <translation>The server address must use https: %1</translation>
    </message>
    <message>
        <source>服务器地址不能带路径、查询、片段或用户信息：%1</source>
        <translation>The server address may not have a path, query, fragment or user info: %1</translation>
    </message>
    <message>
        <source>额外信任的 CA 证书（PEM）</source>
        <translation>Additional trusted CA certificates (PEM)</translation>
    </message>
    <message>
        <source>用法：lendwise [选项] [URI…]</source>
        <translation>Usage: lendwise [options] [URI…]</translation>
    </message>
    <message>
        <source>一本书，附近哪里能借？</source>
        <translation>Where nearby can I borrow this book?</translation>
    </message>
    <message>
        <source>选项：</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>后端服务器地址（优先于 LENDWISE_SERVER_URL 和偏好设置）</source>
        <translation>Backend server address (takes precedence over LENDWISE_SERVER_URL and the preferences)</translation>
    </message>
    <message>
        <source>显示本帮助并退出</source>
        <translation>Show this help and exit</translation>
    </message>
    <message>
        <source>显示版本并退出</source>
        <translation>Show the version and exit</translation>
    </message>
    <message>
        <source>不打开窗口，在后台检查到馆提醒</source>
        <translation>Check availability alerts in the background without opening a window</translation>
    </message>
</context>
<context>
    <name>CoverPreviewSheet</name>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>DetailContent</name>
    <message>
        <source>作者：</source>
        <translation>Author:</translation>
    </message>
    <message>
        <source>出版社：</source>
        <translation>Publisher:</translation>
    </message>
    <message>
        <source>出版时间：</source>
        <translation>Published:</translation>
    </message>
    <message>
        <source>ISBN：</source>
        <translation>ISBN:</translation>
    </message>
    <message>
        <source>馆藏</source>
        <translation>Holdings</translation>
    </message>
    <message>
        <source>正在连接%1…</source>
        <translation>Connecting to %1…</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Show less</translation>
    </message>
    <message>
        <source>展开全文</source>
        <translation>Show more</translation>
    </message>
    <message>
        <source>已展开</source>
        <translation>Expanded</translation>
    </message>
    <message>
        <source>已折叠</source>
        <translation>Collapsed</translation>
    </message>
</context>
<context>
    <name>DetailSheet</name>
    <message>
        <source>取消收藏</source>
        <translation>Remove favourite</translation>
    </message>
    <message>
        <source>收藏</source>
        <translation>Favourite</translation>
    </message>
    <message>
        <source>从收藏中移除</source>
        <translation>Remove from my favourites</translation>
    </message>
    <message>
        <source>加入我的收藏</source>
        <translation>Add to my favourites</translation>
    </message>
</context>
<context>
    <name>DetailTexts</name>
    <message numerus="yes">
        <source>%1 · %n 人评价</source>
        <translation>
            <numerusform>%1 · %n rating</numerusform>
            <numerusform>%1 · %n ratings</numerusform>
        </translation>
    </message>
    <message>
        <source>放大《%1》封面</source>
        <translation>Enlarge the cover of “%1”</translation>
    </message>
    <message>
        <source>馆藏接口</source>
        <translation>Holdings service</translation>
    </message>
    <message>
        <source>更新时间：%1 %2</source>
        <translation>Updated: %1 %2</translation>
    </message>
    <message>
        <source>这本书没有 ISBN，无法查询馆藏</source>
        <translation>This book has no ISBN, so its holdings can&apos;t be checked</translation>
    </message>
    <message>
        <source>请先选择一家图书馆，再查询馆藏</source>
        <translation>Choose a library first, then check its holdings</translation>
    </message>
    <message>
        <source>尚未查询%1的馆藏</source>
        <translation>Holdings at %1 not checked yet</translation>
    </message>
</context>
<context>
    <name>DetailView</name>
    <message>
        <source>点击放大封面</source>
        <translation>Click to enlarge the cover</translation>
    </message>
    <message>
        <source>作者</source>
        <translation>Author</translation>
    </message>
    <message>
        <source>出版社</source>
        <translation>Publisher</translation>
    </message>
    <message>
        <source>出版时间</source>
        <translation>Published</translation>
    </message>
    <message>
        <source>复制 ISBN</source>
        <translation>Copy ISBN</translation>
    </message>
    <message>
        <source>内容简介</source>
        <translation>About the book</translation>
    </message>
    <message>
        <source>正在查询</source>
        <translation>Checking</translation>
    </message>
    <message>
        <source>正在核对可借数量、位置和索书号</source>
        <translation>Checking available copies, locations and call numbers</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>查询馆藏</source>
        <translation>Check holdings</translation>
    </message>
</context>
<context>
    <name>DisplayGuard</name>
    <message>
        <source>lendwise：无法连接到图形显示（请检查 DISPLAY 或 WAYLAND_DISPLAY），窗口无法打开</source>
        <translation>lendwise: can&apos;t connect to a graphical display (check DISPLAY or WAYLAND_DISPLAY); the window can&apos;t open</translation>
    </message>
</context>
<context>
    <name>EmptyFilterView</name>
    <message>
        <source>当前筛选条件下没有结果</source>
        <translation>No results match these filters</translation>
    </message>
    <message>
        <source>清除筛选</source>
        <translation>Clear filters</translation>
    </message>
</context>
<context>
    <name>EmptySearchView</name>
    <message>
        <source>可以尝试更短的关键词、作者姓名，或从最近查询中重新选择。</source>
        <translation>Try a shorter keyword or the author&apos;s name, or pick a recent search.</translation>
    </message>
    <message>
        <source>重新搜索</source>
        <translation>Search again</translation>
    </message>
</context>
<context>
    <name>Fonts</name>
    <message>
        <source>Noto Serif CJK SC</source>
        <comment>the serif family of this language&apos;s glyph forms</comment>
        <translation>Noto Serif CJK SC</translation>
    </message>
    <message>
        <source>Noto Sans CJK SC</source>
        <comment>the sans family of this language&apos;s glyph forms</comment>
        <translation>Noto Sans CJK SC</translation>
    </message>
</context>
<context>
    <name>Holding</name>
    <message>
        <source>在馆</source>
        <translation>On shelf</translation>
    </message>
    <message>
        <source>借出</source>
        <translation>On loan</translation>
    </message>
</context>
<context>
    <name>Holdings</name>
    <message>
        <source>在馆</source>
        <translation>Available</translation>
    </message>
    <message>
        <source>不在馆</source>
        <translation>Not available</translation>
    </message>
    <message>
        <source>无此书</source>
        <translation>Not held</translation>
    </message>
    <message>
        <source>出错</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>应还 %1</source>
        <translation>Due %1</translation>
    </message>
    <message>
        <source>收起馆藏明细</source>
        <translation>Show fewer copies</translation>
    </message>
    <message numerus="yes">
        <source>显示全部 %n 条馆藏</source>
        <translation>
            <numerusform>Show %n copy</numerusform>
            <numerusform>Show all %n copies</numerusform>
        </translation>
    </message>
    <message>
        <source>，</source>
        <comment>between the parts of a spoken line</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>书名：%1</source>
        <translation>Title: %1</translation>
    </message>
    <message>
        <source>作者：%1</source>
        <translation>Author: %1</translation>
    </message>
    <message>
        <source>出版信息：%1</source>
        <translation>Publication: %1</translation>
    </message>
    <message>
        <source>ISBN：%1</source>
        <translation>ISBN: %1</translation>
    </message>
    <message>
        <source>可借：%1/%2 %3</source>
        <translation>Available: %1/%2 %3</translation>
    </message>
    <message>
        <source>状态：%1</source>
        <translation>Status: %1</translation>
    </message>
    <message>
        <source> 索书号：%1</source>
        <translation> Call number: %1</translation>
    </message>
    <message>
        <source> 位置：%1</source>
        <translation> Location: %1</translation>
    </message>
    <message numerus="yes">
        <source>%1，%2，可借 %3 本，共 %n 本</source>
        <translation>
            <numerusform>%1, %2, %3 of %n copy available</numerusform>
            <numerusform>%1, %2, %3 of %n copies available</numerusform>
        </translation>
    </message>
    <message>
        <source>馆藏状态未知</source>
        <translation>Holdings status unknown</translation>
    </message>
</context>
<context>
    <name>HoldingsCard</name>
    <message>
        <source>可借 %1/%2</source>
        <translation>Available %1/%2</translation>
    </message>
    <message>
        <source>错误：%1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>未注明分馆</source>
        <translation>Branch not given</translation>
    </message>
</context>
<context>
    <name>HoldingsCheck</name>
    <message>
        <source>请先选择图书馆，再设到馆提醒</source>
        <translation>Choose a library first, then set an availability alert</translation>
    </message>
    <message>
        <source>查询失败：</source>
        <translation>Holdings check failed: </translation>
    </message>
</context>
<context>
    <name>HttpClient</name>
    <message numerus="yes">
        <source>%n 字节</source>
        <translation>
            <numerusform>%n byte</numerusform>
            <numerusform>%n bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>服务器返回的数据过大（超过 %1），已停止接收</source>
        <translation>The server&apos;s answer is too large (over %1); receiving stopped</translation>
    </message>
    <message>
        <source>服务器把请求重定向到了其他地址，已拒绝跟随</source>
        <translation>The server redirected the request elsewhere; the redirect was refused</translation>
    </message>
    <message>
        <source>连接服务器超时，请检查网络后重试</source>
        <translation>Connecting to the server timed out; check your network and try again</translation>
    </message>
    <message>
        <source>无法连接到服务器（连接被拒绝），请确认服务器已启动</source>
        <translation>Couldn&apos;t connect to the server (connection refused); make sure the server is running</translation>
    </message>
    <message>
        <source>服务器意外关闭了连接</source>
        <translation>The server closed the connection unexpectedly</translation>
    </message>
    <message>
        <source>找不到服务器，请检查服务器地址</source>
        <translation>Server not found; check the server address</translation>
    </message>
    <message>
        <source>无法建立安全连接：服务器证书不受信任或无效</source>
        <translation>Couldn&apos;t establish a secure connection: the server&apos;s certificate is untrusted or invalid</translation>
    </message>
    <message>
        <source>网络暂时不可用，请稍后重试</source>
        <translation>The network is unavailable; try again later</translation>
    </message>
    <message>
        <source>服务器的重定向无效</source>
        <translation>The server&apos;s redirect is invalid</translation>
    </message>
    <message>
        <source>无法通过代理服务器连接</source>
        <translation>Couldn&apos;t connect through the proxy server</translation>
    </message>
    <message>
        <source>与服务器通信时发生协议错误</source>
        <translation>A protocol error occurred while talking to the server</translation>
    </message>
    <message>
        <source>请求已中止</source>
        <translation>The request was aborted</translation>
    </message>
    <message>
        <source>网络请求失败，请稍后重试</source>
        <translation>The network request failed; try again later</translation>
    </message>
    <message>
        <source>无法读取 CA 证书文件：%1</source>
        <translation>Can&apos;t read the CA certificate file: %1</translation>
    </message>
    <message>
        <source>CA 证书文件中没有 PEM 证书：%1</source>
        <translation>No PEM certificate in the CA certificate file: %1</translation>
    </message>
</context>
<context>
    <name>Json</name>
    <message>
        <source>服务器返回的数据无法读取（%1）</source>
        <translation>The server&apos;s answer could not be read (%1)</translation>
    </message>
    <message>
        <source>布尔值</source>
        <translation>a boolean</translation>
    </message>
    <message>
        <source>数字</source>
        <translation>a number</translation>
    </message>
    <message>
        <source>字符串</source>
        <translation>a string</translation>
    </message>
    <message>
        <source>数组</source>
        <translation>an array</translation>
    </message>
    <message>
        <source>对象</source>
        <translation>an object</translation>
    </message>
    <message>
        <source>缺失</source>
        <translation>nothing</translation>
    </message>
    <message>
        <source>%1：应为%2，实为%3</source>
        <translation>%1: expected %2, got %3</translation>
    </message>
    <message>
        <source>%1：缺少必需字段</source>
        <translation>%1: required field missing</translation>
    </message>
    <message>
        <source>%1：必需字段为 null</source>
        <translation>%1: required field is null</translation>
    </message>
    <message>
        <source>整数</source>
        <translation>an integer</translation>
    </message>
    <message>
        <source>%1：应为 64 位整数，实为 %2</source>
        <translation>%1: expected a 64-bit integer, got %2</translation>
    </message>
    <message>
        <source>不是有效的 JSON，位置 %1</source>
        <translation>Not valid JSON at position %1</translation>
    </message>
    <message>
        <source>%1：应为数组</source>
        <translation>%1: expected an array</translation>
    </message>
</context>
<context>
    <name>KeptAnswer</name>
    <message>
        <source>离线 · 刚才的结果</source>
        <translation>Offline · results from just now</translation>
    </message>
    <message numerus="yes">
        <source>离线 · %n 分钟前的结果</source>
        <translation>
            <numerusform>Offline · results from %n minute ago</numerusform>
            <numerusform>Offline · results from %n minutes ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>离线 · %n 小时前的结果</source>
        <translation>
            <numerusform>Offline · results from %n hour ago</numerusform>
            <numerusform>Offline · results from %n hours ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>离线 · %n 天前的结果</source>
        <translation>
            <numerusform>Offline · results from %n day ago</numerusform>
            <numerusform>Offline · results from %n days ago</numerusform>
        </translation>
    </message>
    <message>
        <source>离线 · %1的结果</source>
        <translation>Offline · results from %1</translation>
    </message>
    <message>
        <source>yyyy年M月d日</source>
        <translation>yyyy-MM-dd</translation>
    </message>
</context>
<context>
    <name>LabelRow</name>
    <message>
        <source>%1：</source>
        <translation>%1:</translation>
    </message>
</context>
<context>
    <name>LibraryPlaceModel</name>
    <message>
        <source>地址：%1</source>
        <translation>Address: %1</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>LibrarySelector</name>
    <message>
        <source>选择图书馆</source>
        <translation>Choose a library</translation>
    </message>
    <message>
        <source>搜索省、市或图书馆</source>
        <translation>Search provinces, cities or libraries</translation>
    </message>
    <message>
        <source>清除搜索</source>
        <translation>Clear search</translation>
    </message>
    <message>
        <source>图书馆列表</source>
        <translation>Libraries</translation>
    </message>
    <message>
        <source>当前</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>没有匹配的图书馆</source>
        <translation>No matching libraries</translation>
    </message>
    <message>
        <source>当前图书馆：%1</source>
        <translation>Current library: %1</translation>
    </message>
    <message>
        <source>%1，当前</source>
        <translation>%1, current</translation>
    </message>
    <message>
        <source>取消常用</source>
        <translation>Unstar</translation>
    </message>
    <message>
        <source>设为常用</source>
        <translation>Star</translation>
    </message>
    <message>
        <source>选择你所在的区县，附近的图书馆排在前面</source>
        <translation>Choose your district; libraries near you come first</translation>
    </message>
    <message>
        <source>按距离排序 · %1</source>
        <translation>Sorted by distance · %1</translation>
    </message>
    <message>
        <source>按距离排序</source>
        <translation>Sort by distance</translation>
    </message>
    <message>
        <source>使用我的位置</source>
        <translation>Use my location</translation>
    </message>
    <message>
        <source>更改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>选择区县</source>
        <translation>Choose district</translation>
    </message>
    <message>
        <source>更改所在区县</source>
        <translation>Change your district</translation>
    </message>
    <message>
        <source>不按距离</source>
        <translation>Don&apos;t sort by distance</translation>
    </message>
    <message>
        <source>不用了</source>
        <translation>No thanks</translation>
    </message>
    <message>
        <source>区县列表</source>
        <translation>Districts</translation>
    </message>
    <message>
        <source>%1，%2</source>
        <translation>%1, %2</translation>
    </message>
</context>
<context>
    <name>LibrarySelectorModel</name>
    <message>
        <source>星标馆优先显示；其余按离当前位置的远近排列</source>
        <translation>Starred libraries come first; the rest by distance from your location</translation>
    </message>
    <message>
        <source>星标馆优先显示；%1的图书馆排在前面</source>
        <translation>Starred libraries come first; then libraries in %1</translation>
    </message>
    <message>
        <source>星标馆优先显示；最近使用的图书馆自动置前</source>
        <translation>Starred libraries first; recently used ones move to the front</translation>
    </message>
</context>
<context>
    <name>LibraryToolbar</name>
    <message>
        <source>返回首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>清除当前查询并返回第一屏</source>
        <translation>Clear the current search and go back to the start</translation>
    </message>
    <message>
        <source>聚焦搜索</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>聚焦搜索框（Ctrl+K）</source>
        <translation>Go to the search field (Ctrl+K)</translation>
    </message>
</context>
<context>
    <name>NearbySection</name>
    <message>
        <source>其他图书馆</source>
        <translation>Other libraries</translation>
    </message>
    <message>
        <source>设为当前图书馆</source>
        <translation>Make this the current library</translation>
    </message>
    <message>
        <source>收藏图书馆后，这里会同时显示它们的馆藏</source>
        <translation>Add favourite libraries to see their holdings here too</translation>
    </message>
    <message numerus="yes">
        <source>可借 %1 / 共 %n 册</source>
        <translation>
            <numerusform>%1 of %n copy available</numerusform>
            <numerusform>%1 of %n copies available</numerusform>
        </translation>
    </message>
    <message>
        <source>暂无可借馆藏</source>
        <translation>No copies available</translation>
    </message>
    <message>
        <source>未找到这本书</source>
        <translation>Not held</translation>
    </message>
    <message>
        <source>查询失败</source>
        <translation>Check failed</translation>
    </message>
    <message numerus="yes">
        <source>%n 家图书馆中 %1 家可借</source>
        <translation>
            <numerusform>Available at %1 of %n library</numerusform>
            <numerusform>Available at %1 of %n libraries</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>，还有 %n 家正在查询</source>
        <translation>
            <numerusform>, %n still checking</numerusform>
            <numerusform>, %n still checking</numerusform>
        </translation>
    </message>
    <message>
        <source>%1，%2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>正在查询</source>
        <translation>Checking</translation>
    </message>
    <message>
        <source>，%1 家现在开放</source>
        <translation>, %1 open now</translation>
    </message>
    <message numerus="yes">
        <source>附近 %n 家图书馆中 %1 家可借</source>
        <translation>
            <numerusform>Available at %1 of %n nearby library</numerusform>
            <numerusform>Available at %1 of %n nearby libraries</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Notifier</name>
    <message>
        <source>查看馆藏</source>
        <translation>View holdings</translation>
    </message>
</context>
<context>
    <name>PageState</name>
    <message>
        <source>当前选中，按回车搜索</source>
        <translation>Selected, press Return to search</translation>
    </message>
    <message>
        <source>点击搜索</source>
        <translation>Click to search</translation>
    </message>
    <message numerus="yes">
        <source>显示 %1 / %n 个版本</source>
        <translation>
            <numerusform>Showing %1 of %n edition</numerusform>
            <numerusform>Showing %1 of %n editions</numerusform>
        </translation>
    </message>
    <message>
        <source>没有找到“%1”</source>
        <translation>No results for “%1”</translation>
    </message>
    <message>
        <source>打开详情并查询 %1 馆藏</source>
        <translation>Open details and check holdings at %1</translation>
    </message>
    <message>
        <source>，</source>
        <comment>between the parts of a spoken line</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>查询馆藏 %1</source>
        <translation>Check holdings at %1</translation>
    </message>
    <message>
        <source>查看 %1 在当前图书馆的馆藏</source>
        <translation>See the holdings of %1 at the current library</translation>
    </message>
    <message>
        <source>推荐图书：%1，评分 %2</source>
        <translation>Recommended: %1, rated %2</translation>
    </message>
    <message>
        <source>已展开</source>
        <translation>Expanded</translation>
    </message>
    <message>
        <source>已折叠</source>
        <translation>Collapsed</translation>
    </message>
    <message>
        <source>发现新版 %1</source>
        <translation>Version %1 available</translation>
    </message>
</context>
<context>
    <name>PersonalShelves</name>
    <message>
        <source>我的收藏</source>
        <translation>My favourites</translation>
    </message>
    <message>
        <source>最近浏览</source>
        <translation>Recently viewed</translation>
    </message>
</context>
<context>
    <name>Places</name>
    <message>
        <source>%1 米</source>
        <translation>%1 m</translation>
    </message>
    <message>
        <source>%1 公里</source>
        <translation>%1 km</translation>
    </message>
    <message>
        <source>当前位置</source>
        <translation>Your location</translation>
    </message>
    <message>
        <source>周一</source>
        <translation>Mon</translation>
    </message>
    <message>
        <source>周二</source>
        <translation>Tue</translation>
    </message>
    <message>
        <source>周三</source>
        <translation>Wed</translation>
    </message>
    <message>
        <source>周四</source>
        <translation>Thu</translation>
    </message>
    <message>
        <source>周五</source>
        <translation>Fri</translation>
    </message>
    <message>
        <source>周六</source>
        <translation>Sat</translation>
    </message>
    <message>
        <source>周日</source>
        <translation>Sun</translation>
    </message>
    <message>
        <source>开放中</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>开放中 · %1 闭馆</source>
        <translation>Open · closes %1</translation>
    </message>
    <message>
        <source>开放中 · 明天 %1 闭馆</source>
        <translation>Open · closes %1 tomorrow</translation>
    </message>
    <message>
        <source>今日闭馆</source>
        <translation>Closed today</translation>
    </message>
    <message>
        <source>已闭馆</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>已闭馆 · %1 开馆</source>
        <translation>Closed · opens %1</translation>
    </message>
    <message>
        <source>已闭馆 · 明天 %1 开馆</source>
        <translation>Closed · opens %1 tomorrow</translation>
    </message>
    <message>
        <source>已闭馆 · %1 %2 开馆</source>
        <translation>Closed · opens %1 %2</translation>
    </message>
    <message>
        <source>今日 %1</source>
        <translation>Today %1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>PreferencesDialog</name>
    <message>
        <source>偏好设置</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>服务器</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>服务器地址</source>
        <translation>Server address</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <source>保存地址</source>
        <translation>Save address</translation>
    </message>
    <message>
        <source>关于 Lendwise</source>
        <translation>About Lendwise</translation>
    </message>
    <message>
        <source>SHA-256 指纹</source>
        <translation>SHA-256 fingerprint</translation>
    </message>
    <message>
        <source>SHA-256 指纹：%1</source>
        <translation>SHA-256 fingerprint: %1</translation>
    </message>
    <message>
        <source>主题</source>
        <translation>Subject</translation>
    </message>
    <message>
        <source>主题：%1</source>
        <translation>Subject: %1</translation>
    </message>
    <message>
        <source>签发者</source>
        <translation>Issuer</translation>
    </message>
    <message>
        <source>签发者：%1</source>
        <translation>Issuer: %1</translation>
    </message>
    <message>
        <source>有效期</source>
        <translation>Validity</translation>
    </message>
    <message>
        <source>有效期：%1</source>
        <translation>Validity: %1</translation>
    </message>
    <message>
        <source>只为这个服务器地址信任上面指纹的证书</source>
        <translation>Trust the certificate with the fingerprint above for this server address only</translation>
    </message>
</context>
<context>
    <name>QueryNotification</name>
    <message>
        <source>馆藏查询完成</source>
        <translation>Holdings check finished</translation>
    </message>
    <message>
        <source>查询已结束，但没有返回结果</source>
        <translation>The check finished without results</translation>
    </message>
    <message>
        <source>%1有可借馆藏</source>
        <translation>Available at %1</translation>
    </message>
    <message numerus="yes">
        <source>可借 %1 / 共 %n 册</source>
        <translation>
            <numerusform>%1 of %n copy available</numerusform>
            <numerusform>%1 of %n copies available</numerusform>
        </translation>
    </message>
    <message>
        <source>%1暂无可借馆藏</source>
        <translation>No copies available at %1</translation>
    </message>
    <message numerus="yes">
        <source>馆藏共 %n 册</source>
        <translation>
            <numerusform>%n copy held</numerusform>
            <numerusform>%n copies held</numerusform>
        </translation>
    </message>
    <message>
        <source>%1未找到这本书</source>
        <translation>Not held at %1</translation>
    </message>
    <message>
        <source>%1查询失败</source>
        <translation>Check failed at %1</translation>
    </message>
    <message>
        <source>请稍后重试</source>
        <translation>Please try again later</translation>
    </message>
</context>
<context>
    <name>RecentQueries</name>
    <message>
        <source>最近查询</source>
        <translation>Recent searches</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>RecommendationCard</name>
    <message>
        <source>打开图书详情并自动查询馆藏</source>
        <translation>Open the book&apos;s details and check its holdings</translation>
    </message>
</context>
<context>
    <name>RecommendationSection</name>
    <message>
        <source>推荐图书</source>
        <translation>Recommended books</translation>
    </message>
    <message>
        <source>根据近期查询热度与读者评分推荐</source>
        <translation>Based on recent searches and reader ratings</translation>
    </message>
    <message>
        <source>换一批</source>
        <translation>Show others</translation>
    </message>
</context>
<context>
    <name>Responses</name>
    <message numerus="yes">
        <source>近期查询 %n 次</source>
        <translation>
            <numerusform>Searched %n time recently</numerusform>
            <numerusform>Searched %n times recently</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ResultList</name>
    <message>
        <source>出版社</source>
        <translation>Publisher</translation>
    </message>
    <message>
        <source>年份</source>
        <translation>Year</translation>
    </message>
</context>
<context>
    <name>SearchFailedView</name>
    <message>
        <source>这次没有问到书目，与馆藏无关。请稍后重新搜索。</source>
        <translation>The catalogue could not be searched this time; this says nothing about the holdings. Please search again later.</translation>
    </message>
    <message>
        <source>重新搜索</source>
        <translation>Search again</translation>
    </message>
</context>
<context>
    <name>SearchHero</name>
    <message>
        <source>一本书，附近哪里能借？</source>
        <translation>Where nearby can I borrow this book?</translation>
    </message>
    <message>
        <source>输入书名、拼音首字母，如：活着 / hz</source>
        <translation>Type a title or pinyin initials, e.g. 活着 / hz</translation>
    </message>
    <message>
        <source>图书搜索框</source>
        <translation>Book search</translation>
    </message>
    <message>
        <source>输入书名或拼音首字母，按回车搜索</source>
        <translation>Type a title or pinyin initials and press Return to search</translation>
    </message>
    <message>
        <source>清空搜索内容</source>
        <translation>Clear the search</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
</context>
<context>
    <name>SearchResultRow</name>
    <message>
        <source>查询馆藏</source>
        <translation>Check holdings</translation>
    </message>
</context>
<context>
    <name>SearchSkeleton</name>
    <message>
        <source>正在匹配书目并读取本地缓存…</source>
        <translation>Matching titles and reading the local cache…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SearchState</name>
    <message>
        <source>正在加载推荐图书…</source>
        <translation>Loading recommended books…</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
</context>
<context>
    <name>ServerPreferences</name>
    <message>
        <source>由命令行参数 --server 指定，优先于这里保存的地址</source>
        <translation>Set by the --server command-line option, which takes precedence over the address saved here</translation>
    </message>
    <message>
        <source>由环境变量 LENDWISE_SERVER_URL 指定，优先于这里保存的地址</source>
        <translation>Set by the LENDWISE_SERVER_URL environment variable, which takes precedence over the address saved here</translation>
    </message>
    <message>
        <source>这里保存的地址</source>
        <translation>The address saved here</translation>
    </message>
    <message>
        <source>默认地址：本机的 Lendwise 服务器</source>
        <translation>Default address: the Lendwise server on this computer</translation>
    </message>
    <message>
        <source>改为信任新证书</source>
        <translation>Trust the new certificate instead</translation>
    </message>
    <message>
        <source>信任此服务器的证书</source>
        <translation>Trust this server&apos;s certificate</translation>
    </message>
    <message>
        <source>版本 %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>按 Apache License 2.0 发布</source>
        <translation>Released under the Apache License 2.0</translation>
    </message>
    <message>
        <source>尚未连接到服务器</source>
        <translation>Not connected to the server yet</translation>
    </message>
    <message>
        <source>正在连接 %1 …</source>
        <translation>Connecting to %1…</translation>
    </message>
    <message>
        <source>已恢复默认地址，重新启动 Lendwise 后生效</source>
        <translation>Default address restored; takes effect when Lendwise restarts</translation>
    </message>
    <message>
        <source>已保存，重新启动 Lendwise 后连接新地址</source>
        <translation>Saved; Lendwise connects to the new address when it restarts</translation>
    </message>
    <message>
        <source>已保存；命令行参数或环境变量指定的地址仍然优先</source>
        <translation>Saved; an address set on the command line or in the environment still takes precedence</translation>
    </message>
</context>
<context>
    <name>ServerTrust</name>
    <message>
        <source>%1 至 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>服务器证书已更改，与此前信任的证书不同，已拒绝连接；如确认更换属实，请在偏好设置的“服务器”页重新信任</source>
        <translation>The server&apos;s certificate has changed and differs from the one trusted before, so the connection was refused; if you are sure it was replaced, trust it again on the “Server” page of Preferences</translation>
    </message>
    <message>
        <source>无法建立安全连接：服务器证书不受信任或无效；可在偏好设置的“服务器”页查看证书，核对后只为此服务器信任它</source>
        <translation>Couldn&apos;t establish a secure connection: the server&apos;s certificate is untrusted or invalid; view it on the “Server” page of Preferences and, once checked, trust it for this server only</translation>
    </message>
    <message>
        <source>服务器有应答，但不是 Lendwise 服务器的应答（HTTP %1）</source>
        <translation>The server answered, but not as a Lendwise server does (HTTP %1)</translation>
    </message>
    <message>
        <source>连接成功：证书受系统信任</source>
        <translation>Connected: the certificate is trusted by the system</translation>
    </message>
    <message>
        <source>连接成功：证书是你为此服务器信任的那一份</source>
        <translation>Connected: the certificate is the one you trusted for this server</translation>
    </message>
    <message>
        <source>连接成功：证书是本机 Lendwise 服务器发布的那一份</source>
        <translation>Connected: the certificate is the one the Lendwise server on this computer published</translation>
    </message>
    <message>
        <source>证书已更改：服务器出示的证书与你此前信任的不同，已拒绝连接。只有确认服务器确实更换了证书，才信任新证书。</source>
        <translation>Certificate changed: the server presented a certificate different from the one you trusted before, so the connection was refused. Trust the new certificate only if you are sure the server really replaced it.</translation>
    </message>
    <message>
        <source>证书不受系统信任：请先核对下面的 SHA-256 指纹与服务器上的一致，再决定是否只为此服务器信任它。</source>
        <translation>The certificate is not trusted by the system: first check that the SHA-256 fingerprint below matches the one on the server, then decide whether to trust it for this server only.</translation>
    </message>
    <message>
        <source>证书已过期或尚未生效，无法连接</source>
        <translation>The certificate has expired or is not valid yet; can&apos;t connect</translation>
    </message>
    <message>
        <source>无法连接：%1</source>
        <translation>Couldn&apos;t connect: %1</translation>
    </message>
</context>
<context>
    <name>SingleLibraryCard</name>
    <message>
        <source>只看可借</source>
        <translation>Available only</translation>
    </message>
    <message>
        <source>复制该图书馆的完整查询信息</source>
        <translation>Copy this library&apos;s full holdings details</translation>
    </message>
    <message>
        <source>无馆藏明细</source>
        <translation>No copy details</translation>
    </message>
    <message>
        <source>在地图中打开：%1</source>
        <translation>Open in maps: %1</translation>
    </message>
    <message>
        <source>在地图中打开</source>
        <translation>Open in maps</translation>
    </message>
    <message>
        <source>复制地址</source>
        <translation>Copy address</translation>
    </message>
</context>
<context>
    <name>Tasks</name>
    <message>
        <source>操作已取消</source>
        <translation>Cancelled</translation>
    </message>
</context>
<context>
    <name>UiLanguage</name>
    <message>
        <source>zh_CN</source>
        <comment>the locale name of this translation&apos;s language</comment>
        <translation>en_US</translation>
    </message>
</context>
<context>
    <name>WatchList</name>
    <message>
        <source>《%1》，%2</source>
        <translation>“%1”, %2</translation>
    </message>
    <message>
        <source>停止提醒《%1》</source>
        <translation>Stop alerts for “%1”</translation>
    </message>
    <message>
        <source>最多可为 %1 本书设到馆提醒，请先停止提醒其他的书</source>
        <translation>Availability alerts are limited to %1 books; stop the alert for another book first</translation>
    </message>
    <message>
        <source>正在查询</source>
        <translation>Checking</translation>
    </message>
    <message>
        <source>等待查询</source>
        <translation>Waiting to check</translation>
    </message>
    <message>
        <source>%1 可借 %2 册</source>
        <translation>%2 available at %1</translation>
    </message>
    <message>
        <source>查询失败 · %1 分钟后重试</source>
        <translation>Check failed · retrying in %1 min</translation>
    </message>
    <message>
        <source>%1 未收藏此书</source>
        <translation>Not held at %1</translation>
    </message>
    <message>
        <source>%1 家图书馆均未收藏此书</source>
        <translation>Not held at any of %1 libraries</translation>
    </message>
    <message>
        <source>%1 已借出</source>
        <translation>On loan at %1</translation>
    </message>
    <message>
        <source>%1 家图书馆均已借出</source>
        <translation>On loan at all %1 libraries</translation>
    </message>
    <message>
        <source>《%1》可以借了</source>
        <translation>“%1” can be borrowed now</translation>
    </message>
    <message>
        <source>可借 %1 册</source>
        <translation>%1 available</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>View</translation>
    </message>
    <message>
        <source>停止提醒</source>
        <translation>Stop alerts</translation>
    </message>
    <message>
        <source>M 月 d 日</source>
        <comment>a due date&apos;s month and day (QLocale format)</comment>
        <translation>MMM d</translation>
    </message>
    <message>
        <source> · 最早 %1应还</source>
        <translation> · earliest due %1</translation>
    </message>
</context>
<context>
    <name>WatchShelf</name>
    <message>
        <source>关闭窗口后继续提醒</source>
        <translation>Keep alerts running after the window closes</translation>
    </message>
    <message>
        <source>立即检查</source>
        <translation>Check now</translation>
    </message>
    <message>
        <source>停止提醒</source>
        <translation>Stop alerts</translation>
    </message>
    <message>
        <source>到馆提醒</source>
        <comment>the title of the home page&apos;s shelf of watched books</comment>
        <translation>Availability alerts</translation>
    </message>
</context>
</TS>
